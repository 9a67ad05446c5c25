// Links the program's driver to the model as written, for timing whole runs:
// every distinct wavelength of a block its own integration, every
// evaluation of f all seven library calls, one core. It gives no exact
// responses to check against: the trapezoid's stand in for them.
#include "../tests/written/written.h"

#include "../driver/pass.h"

void responsesAt(const Snapshot&, Method, const double* wavelengths_nm, std::size_t n, double* responses,
                 double* exact, Findings*, std::size_t, int)
{
    for (std::size_t i = 0; i < n; ++i) {
        lambda_um = wavelengths_nm[i] / 1000;
        responses[i] = written::calcResult();
        if (exact)
            exact[i] = responses[i];
    }
}
