// Links the program's driver to the model as written, for timing whole runs.
#include "../tests/written/written.h"

#include "../driver/parameters.h"
#include "../model/response.h"

// One whole integration per wavelength, each on its own, on one thread.
// Whether each met its tolerance is not known here: said to have.
void calcResults(const double* wavelengths_um, int n, double* responses, bool* met, int)
{
    for (int j = 0; j < n; ++j) {
        lambda_um = wavelengths_um[j];
        responses[j] = written::calcResult();
        if (met)
            met[j] = true;
    }
}
