// The exact integration's innermost loop (exactIntegrandValues: the
// transmission's exponentials and the scattering at a run of nodes) built
// for each width of vector the machine may have, and the widest this
// machine runs, chosen once. Additions, multiplications and divisions,
// unfused, round alike at every width, so every build gives the same bits;
// only the speed differs.
#pragma once

#include "ray.h"

namespace holvane {

using ExactKernel = void (*)(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y);

// The loop at the widest vectors of this machine: AVX-512 or AVX2 on
// x86-64 where the processor and the system have them, else the baseline
// (SSE2 on x86-64, WebAssembly's in the page).
ExactKernel exactKernel();

// Each width's build of the loop (exact_kernel.cpp, compiled once for each
// with its flags); the wide ones exist only in x86-64 builds.
void exactIntegrandValuesBaseline(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y);
void exactIntegrandValuesAvx2(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y);
void exactIntegrandValuesAvx512(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y);

} // namespace holvane
