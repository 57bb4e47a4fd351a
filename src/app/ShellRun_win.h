#pragma once
// Starting a copy of a program through the shell and waiting for it, so that whoever
// started this process, an unattended deployment for one, learns how the copy's run ended.
#include <windows.h>

#include <string>

namespace kolvane {

// How it went: the system's error code (ERROR_SUCCESS when the program ran;
// ERROR_CANCELLED when the user refused the prompt of the "runas" verb) and, when it ran,
// its exit code.
struct ShellRun {
    DWORD error = ERROR_SUCCESS;
    DWORD exitCode = 0;
};

// Starts `file` with `parameters` through the shell's `verb`, with the show command
// `show`, and waits until it has ended. The shell shows no box of its own: the caller
// decides what a failure means.
ShellRun StartAndWait(const char* verb, const std::string& file, const std::string& parameters,
                      int show);

}  // namespace kolvane
