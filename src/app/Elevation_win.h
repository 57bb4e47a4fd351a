#pragma once
// The setup and the uninstaller write into Program Files and the machine-wide registry,
// which takes an administrator's rights, while the program asks for none when it starts:
// the builder must not. Those two roles start themselves again with the rights instead.
#include <windows.h>

#include <functional>
#include <string>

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

// Starts `file` with `parameters`, asking for an administrator's rights. 0 when it
// started, else the system's error code; ERROR_CANCELLED when the user said no.
using ElevatedStarter =
    std::function<DWORD(const std::string& file, const std::string& parameters)>;

// When the setup or the uninstaller lacks the rights, starts the same executable with the
// same arguments through `startElevated`. True when this process has to end now: the copy
// runs, or the user refused. False lets this process go on as it is; so does a copy that
// fails to start for any other reason, which then runs without the rights.
bool RestartElevatedIfNeeded(const ProcessStart& start, const ElevatedStarter& startElevated);

// The same for the running process, through the shell's "runas" verb.
bool RestartElevatedIfNeeded(Role role);

}  // namespace kolvane
