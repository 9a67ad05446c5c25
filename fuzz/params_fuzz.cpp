// Any bytes as the parameter file. The reader must either set every row
// (or every row up to one added later, before which the file ends) or
// name the first row it could not read, leave the rows it did not read at
// their built-in values, and have echoed exactly the rows it read.
#include "../driver/config.h"
#include "../numeric/bits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace holvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    char* echo = nullptr;
    std::size_t echo_size = 0;
    std::FILE* console = open_memstream(&echo, &echo_size);
    if (!in || !console)
        std::abort();
    std::FILE* saved = stdout;
    stdout = console;
    const ParameterFile file = readParameters(in);
    const int bad_row = file.bad_row;
    stdout = saved;
    std::fclose(console);
    std::fclose(in);

    if (bad_row < 0 || bad_row > PARAMETER_ROWS)
        std::abort();
    const int rows_read = file.rows_read;
    if (bad_row != 0 && rows_read != bad_row - 1)
        std::abort();
    if (bad_row == 0 && rows_read < PARAMETER_ROWS && !PARAMETER_TABLE[rows_read].added_later)
        std::abort();
    const Parameters built_in;
    for (int row = rows_read; row < PARAMETER_ROWS; ++row)
        if (bits(file.parameters.*PARAMETER_TABLE[row].given) != bits(built_in.*PARAMETER_TABLE[row].given))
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
