// Test helpers shared by the unit tests.
#pragma once

#include "../driver/holvane.h"
#include "process.h"

#include <cstdio>
#include <string>

// Parameter files whose responses are known from earlier results.
constexpr const char* REFERENCE = "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";
constexpr const char* NARROW = "30\n8\n20\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";
constexpr const char* WIDE = "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";

// Runs f with standard output captured; returns what it printed.
template <class Fn>
std::string captureStdout(Fn f)
{
    std::FILE* sink = std::tmpfile();
    const int saved = divertStdout(sink);
    f();
    restoreStdout(saved);
    std::string text;
    std::rewind(sink);
    for (int c; (c = std::getc(sink)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(sink);
    return text;
}

// A FILE* reading the given bytes.
inline std::FILE* memoryFile(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// Everything written to a FILE* opened by std::tmpfile().
inline std::string contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::getc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

// Reads a parameter file's text into the parameter set, quietly. Returns
// what readParameters returns.
inline int configure(const std::string& text)
{
    std::FILE* in = memoryFile(text);
    int bad_row = -1;
    captureStdout([&] { bad_row = readParameters(in); });
    std::fclose(in);
    return bad_row;
}
