// POSIX only: a program started in the background, possibly as the
// unprivileged user nobody, so that a test can signal it while it runs.
#pragma once

#include "process.h"

#include <sys/types.h>

struct Started {
    pid_t pid;
    std::filesystem::path out, err; // where its standard output and error go
};

// As runProgram, but returns at once. With as_nobody (only for root) a copy
// of the program that every user can reach runs as the user and group
// nobody. These "NAME=value" entries take the place of any of the same name
// in the environment.
Started startProgram(const std::string& exe, const std::filesystem::path& dir,
                     const std::vector<std::string>& args, bool as_nobody = false,
                     const std::vector<std::string>& environment = {}, Streams streams = Streams::apart);

// Waits for the program to end. A program ended by a signal has status -1
// and the signal's number in *signal.
Outcome finishProgram(const Started& started, int* signal = nullptr);

// Whether startProgram can run programs as nobody: only root can.
bool canRunAsNobody();

// Runs on fewer cores, for measuring: after useCores(n) this process and the
// programs it starts (which inherit it) run on the first n of the cores it
// was started with; useCores(0) gives them all back. startingCores() is how
// many it was started with. The first call of either takes note of them.
int startingCores();
void useCores(int n);
