// The program with the model as written, for timing whole runs: every
// distinct wavelength of a block its own integration, every evaluation of f
// all seven library calls, one core. It gives no exact responses to check
// against: the trapezoid's stand in for them.
#include "../toolbox/written.h"

#include "../console/command_line.h"

namespace {

void writtenResponses(const holvane::Model& m, holvane::Method, const double* wavelengths_nm, std::size_t n,
                      double* responses, double* exact, holvane::Findings*, std::size_t, int,
                      holvane::ResponseCache*)
{
    for (std::size_t i = 0; i < n; ++i) {
        responses[i] = written::calcResult(m, wavelengths_nm[i] / 1000);
        if (exact)
            exact[i] = responses[i];
    }
}

} // namespace

int main(int argc, char** argv)
{
    holvane::RunHooks hooks;
    hooks.pass.respond = writtenResponses;
    return holvane::run(argc, argv, hooks);
}
