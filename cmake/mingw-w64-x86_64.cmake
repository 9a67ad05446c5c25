# Cross-build for 64-bit Windows with Debian's mingw-w64, and run what it
# builds (the tests) under Wine.
#
# The -posix compilers: their C++ library has std::mutex and std::thread,
# which GoogleTest needs; the -win32 ones do not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with the C and C++ runtimes and winpthreads inside: nothing else
# to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The test programs run under Wine through a wrapper that starts a program
# once more only where Wine failed to start it at all, and says so; the
# tests that run the program themselves take Wine as it is.
find_program(HOLVANE_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
