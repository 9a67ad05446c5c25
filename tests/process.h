// What the tests need from the operating system, one file per system:
// running a program, catching the standard output of this one, and the
// text form of its files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

struct Outcome {
    int status; // the exit status; -1 when the program did not exit by itself
    std::string out, err;
};

// Runs exe with these arguments in dir, standard input from the null device,
// and returns its exit status and what it wrote to standard output and
// standard error.
Outcome runProgram(const std::string& exe, const std::filesystem::path& dir,
                   const std::vector<std::string>& args);

// Sends standard output of this process into sink until restoreStdout is
// given what this returned.
int divertStdout(std::FILE* sink);
void restoreStdout(int saved);

// Text as a text-mode write leaves it on this system: on Windows every line
// break without a carriage return before it gains one.
std::string native(const std::string& text);

// A new, empty folder of its own under the system's temporary folder.
inline std::filesystem::path makeTempFolder(const std::string& prefix)
{
    std::random_device random;
    for (;;) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(dir))
            return dir;
    }
}

// A file's bytes, and a file made of these bytes.
inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
