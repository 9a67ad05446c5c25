// holvane [--exact] <spectrum filename>...: the console program, its
// command line in command_line.cpp.
#include "command_line.h"

int main(int argc, char** argv)
{
    return holvane::checkedOutput(holvane::run(argc, argv));
}
