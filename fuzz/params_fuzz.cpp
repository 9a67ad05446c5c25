// Any bytes as the parameter file. The reader must either set all ten rows
// or name the first row it could not read, leave that row and every later
// one untouched, and have echoed exactly the rows before it.
#include "../driver/holvane.h"
#include "../numeric/bits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

double* const ROWS[10] = {&z_deg, &D, &z_max, &TAU_A0, &LAMBDA_0, &ALPHA, &ASY, &HA, &HR, &Q_0};

const std::uint64_t UNTOUCHED = 0x7ff8000000dead01; // a not-a-number no conversion yields

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (double* row : ROWS)
        std::memcpy(row, &UNTOUCHED, sizeof UNTOUCHED);

    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    char* echo = nullptr;
    std::size_t echo_size = 0;
    std::FILE* console = open_memstream(&echo, &echo_size);
    if (!in || !console)
        std::abort();
    std::FILE* saved = stdout;
    stdout = console;
    const int bad_row = readParameters(in).bad_row;
    stdout = saved;
    std::fclose(console);
    std::fclose(in);

    if (bad_row < 0 || bad_row > 10)
        std::abort();
    const int rows_read = bad_row == 0 ? 10 : bad_row - 1;
    for (int row = rows_read; row < 10; ++row)
        if (bits(*ROWS[row]) != UNTOUCHED)
            std::abort();
    // The input has a line for every row read.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' || i + 1 == size;
    if (lines < static_cast<std::size_t>(rows_read))
        std::abort();
    std::size_t echo_lines = 0;
    for (std::size_t i = 0; i < echo_size; ++i)
        echo_lines += echo[i] == '\n';
    if (echo_lines != static_cast<std::size_t>(1 + rows_read)
        || std::strncmp(echo, "Reading the parameters...\n", 26) != 0)
        std::abort();
    std::free(echo);
    return 0;
}
