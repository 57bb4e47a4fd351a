#pragma once
// The setup and the uninstaller write into Program Files and the machine-wide registry,
// which takes an administrator's rights, while the program asks for none when it starts:
// the builder must not. Those two roles start themselves again with the rights instead.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/Role.h"

namespace kolvane {

// Appended to the arguments of the copy started with the rights. A copy that carries it
// never restarts, even without the rights (the prompt may give none, for example when
// it is switched off), so that no chain of restarts can begin.
inline constexpr char kElevatedRestartArgument[] = "/elevated";

// What the decision looks at.
struct ProcessStart {
    Role role = Role::Unknown;
    bool isAdministrator = false;
    bool ending = false;      // start-up has already asked the program to end
    std::string executable;   // the running executable's path
    std::string commandLine;  // as the system reports it: the program, then its arguments
};

// How a start with an administrator's rights went: the system's error code (0 when the
// copy ran; ERROR_CANCELLED when the user said no) and, when it ran, its exit code.
struct ElevatedRun {
    DWORD error = ERROR_SUCCESS;
    DWORD exitCode = 0;
};

// Starts `file` with `parameters`, asking for an administrator's rights, and waits for it.
using ElevatedStarter = std::function<ElevatedRun(const std::string& file, const std::string& parameters)>;

// When the setup or the uninstaller lacks the rights, runs the same executable with the
// same arguments through `startElevated`. The exit code this process must end with now:
// the copy's, or exit_codes::kElevationRefused when the user refused. Nothing lets this
// process go on as it is; so does a copy that fails to start for any other reason, which
// then runs without the rights.
std::optional<int> RestartElevatedIfNeeded(const ProcessStart& start, const ElevatedStarter& startElevated);

// The same for the running process, through the shell's "runas" verb.
std::optional<int> RestartElevatedIfNeeded(Role role);

// The arguments behind the program's name, without the mark of a restarted copy.
std::string_view ProgramArguments(std::string_view commandLine);

}  // namespace kolvane
