// One run of the program, from its arguments to its exit status: the
// console program's whole work, and the web page's on files held in memory.
#pragma once

// argv[0] the program's name, then [--exact] <spectrum filename>, or
// --help, -h or --version. Returns the exit status: 0 for a completed run,
// 1 for any failure.
int run(int argc, char** argv);
