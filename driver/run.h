// One run of the program, from its arguments to its exit status: the
// console program's whole work, and the web page's on files held in memory.
#pragma once

#include "pass.h"

#include <functional>
#include <string>

namespace holvane {

// What a run is given besides its arguments: the pass's hooks (where its
// responses come from, who is shown each block), and who is told the
// suppression figure and the notes of a run that got that far.
struct RunHooks {
    PassHooks pass;
    std::function<void(const std::string& spectrum)> starting; // a spectrum's pass begins
    std::function<void(const Suppression& suppression, const Gathered& gathered)> finished;
};

// argv[0] the program's name, then [--exact] <spectrum filename>, or
// --help, -h or --version. Returns the exit status: 0 for a completed run,
// 1 for any failure.
int run(int argc, char** argv, const RunHooks& hooks = {});

} // namespace holvane
