// holvane [--exact] <spectrum filename>...: the console program, its run in
// run.cpp.
#include "run.h"

int main(int argc, char** argv)
{
    return holvane::run(argc, argv);
}
