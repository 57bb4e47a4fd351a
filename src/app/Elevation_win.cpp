#include "app/Elevation_win.h"

#include <shellapi.h>

#include <algorithm>
#include <string_view>

#include "installer/ExitCodes.h"
#include "package/ExeMod.h"
#include "ui/Application_win.h"

namespace kolvane {
namespace {

// The command line without the program: the program is quoted, or ends at the first blank.
std::string_view ArgumentsOf(std::string_view commandLine) {
    size_t end = 0;
    if (commandLine.starts_with('"')) {
        end = commandLine.find('"', 1);
        end = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        end = std::min(commandLine.find_first_of(" \t"), commandLine.size());
    }
    const size_t arguments = commandLine.find_first_not_of(" \t", end);
    return arguments == std::string_view::npos ? std::string_view() : commandLine.substr(arguments);
}

bool IsElevatedRestart(std::string_view arguments) {
    return arguments == kElevatedRestartArgument ||
           arguments.ends_with(std::string(" ") + kElevatedRestartArgument);
}

bool NeedsElevation(Role role) {
    return role == Role::Installer || role == Role::Uninstaller;
}

bool IsAdministrator() {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // When the system cannot tell, go on as the program is: asking could not help.
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return true;
    // Without elevation an administrator's token holds the group for denying only, and
    // the check says no.
    BOOL member = TRUE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = TRUE;
    FreeSid(administrators);
    return member;
}

ElevatedRun StartWithRunAs(const std::string& file, const std::string& parameters) {
    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    // The caller decides what a failure means; the shell shows no box of its own.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    execute.lpVerb = "runas";
    execute.lpFile = file.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&execute)) return {GetLastError(), 0};
    ElevatedRun run;
    // Whoever started this process, an unattended deployment for one, learns the outcome.
    if (execute.hProcess) {
        WaitForSingleObject(execute.hProcess, INFINITE);
        GetExitCodeProcess(execute.hProcess, &run.exitCode);
        CloseHandle(execute.hProcess);
    }
    return run;
}

}  // namespace

std::optional<int> RestartElevatedIfNeeded(const ProcessStart& start, const ElevatedStarter& startElevated) {
    const std::string_view arguments = ArgumentsOf(start.commandLine);
    if (!NeedsElevation(start.role) || start.isAdministrator || start.ending ||
        IsElevatedRestart(arguments))
        return std::nullopt;
    const std::string parameters = arguments.empty()
                                       ? std::string(kElevatedRestartArgument)
                                       : std::string(arguments) + " " + kElevatedRestartArgument;
    const ElevatedRun run = startElevated(start.executable, parameters);
    if (run.error == ERROR_CANCELLED) return exit_codes::kElevationRefused;
    if (run.error != ERROR_SUCCESS) return std::nullopt;
    return static_cast<int>(run.exitCode);
}

std::string_view ProgramArguments(std::string_view commandLine) {
    std::string_view arguments = ArgumentsOf(commandLine);
    if (IsElevatedRestart(arguments)) {
        arguments.remove_suffix(std::string_view(kElevatedRestartArgument).size());
        arguments = arguments.substr(0, arguments.find_last_not_of(" \t") + 1);
    }
    return arguments;
}

std::optional<int> RestartElevatedIfNeeded(Role role) {
    if (!NeedsElevation(role)) return std::nullopt;
    const ProcessStart start{role, IsAdministrator(), App().Terminated(), ExecutablePath(),
                             GetCommandLineA()};
    return RestartElevatedIfNeeded(start, StartWithRunAs);
}

}  // namespace kolvane
