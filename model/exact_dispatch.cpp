#include "exact_kernel.h"

namespace holvane {

ExactKernel exactKernel()
{
#if HOLVANE_WIDE_KERNELS
    // The processor's and the system's support (the saved vector state),
    // as GCC's and Clang's runtime reads them from CPUID and XGETBV.
    static const ExactKernel widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512vl"))
            return exactIntegrandValuesAvx512;
        if (__builtin_cpu_supports("avx2"))
            return exactIntegrandValuesAvx2;
        return exactIntegrandValuesBaseline;
    }();
    return widest;
#else
    return exactIntegrandValuesBaseline;
#endif
}

} // namespace holvane
