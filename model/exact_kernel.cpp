// exactIntegrandValues under the name EXACT_KERNEL, compiled once for each
// vector width with that width's flags (CMakeLists.txt). Everything it
// calls is inlined into it (flatten), so that this file leaves no copy of
// a shared inline function built with instructions that another file's
// callers might be linked to on a machine without them.
#include "exact_kernel.h"

namespace holvane {

__attribute__((flatten)) void EXACT_KERNEL(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y)
{
    exactIntegrandValues(s, d, at, m, y);
}

} // namespace holvane
