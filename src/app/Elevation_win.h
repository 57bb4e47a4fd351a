#pragma once
// The setup and the uninstaller write into Program Files and the machine-wide registry,
// which takes an administrator's rights, while the program asks for none when it starts:
// the builder must not. Those two roles start themselves again with the rights instead.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ShellRun_win.h"
#include "installer/ProgramsInUse_win.h"
#include "installer/SetupArguments.h"
#include "package/ByteSource.h"
#include "package/FileHandle_win.h"
#include "package/Role.h"

namespace kolvane {

// Appended to the arguments of the copy started with the rights, as "/elevated:P.H": P
// is the starting process's id and H its handle to which the copy writes what the user
// should start when it ends (see HandToUnelevatedCopy). A copy that carries the mark,
// with or without that part, never restarts, even without the rights (the prompt may give
// none, for example when it is switched off), so that no chain of restarts can begin.
inline constexpr char kElevatedRestartArgument[] = "/elevated";

// What the decision looks at.
struct ProcessStart {
    Role role = Role::Unknown;
    bool isAdministrator = false;
    bool ending = false;      // start-up has already asked the program to end
    std::string executable;   // the running executable's path
    std::string commandLine;  // as the system reports it: the program, then its arguments
    // The folder the program was started in, which a relative "/LOG=" file means; the
    // copy starts elsewhere. Empty: the arguments are passed on as they stand.
    std::string startFolder;
    // Where the uninstaller's entry lies, when one names it: that decides for whom it
    // removes, whatever the switches say.
    std::optional<InstallScope> entryScope;
};

// How a start with an administrator's rights went: the system's error code (0 when the
// copy ran; ERROR_CANCELLED when the user said no) and, when it ran, its exit code.
using ElevatedRun = ShellRun;

// Starts `file` with `parameters`, asking for an administrator's rights, and waits for it.
using ElevatedStarter = std::function<ElevatedRun(const std::string& file, const std::string& parameters)>;
// `startElevated`, holding `file` from before the prompt until the copy has ended: while
// the user is asked, no one can rename, delete or write the file the prompt names and put
// another program at its path. A file that cannot be held so is not started; the run is
// then the system's error, as for a copy that failed to start.
ElevatedStarter WhileHeld(ElevatedStarter startElevated);
// Starts a program with this process's own rights.
using UserStarter = std::function<void(const std::string& program)>;

// When the setup or the uninstaller lacks the rights, and was not told to install or
// remove for the current user alone ("/CURRENTUSER", or an entry in the user's own list),
// runs the same executable with the
// same arguments through `startElevated`. The exit code this process must end with now:
// the copy's, or exit_codes::kElevationRefused when the user refused. Nothing lets this
// process go on as it is; so does a copy that fails to start for any other reason, which
// then runs without the rights. A program the copy handed over before it ended (the
// installed application, which "Finish" starts) is started through `startAsUser`: with
// the user's rights, not the administrator's.
std::optional<int> RestartElevatedIfNeeded(const ProcessStart& start,
                                           const ElevatedStarter& startElevated,
                                           const UserStarter& startAsUser);

// Whether `commandLine` is that of a copy started with the rights.
bool StartedElevated(std::string_view commandLine);

// In a copy started with the rights: hands `program` to the copy that started it, to be
// started there once this copy has ended; several programs may be handed over, one call
// each. False when `commandLine` names no such copy,
// `program` is longer than any path, or the hand-over failed; the program must then not
// be started here either.
bool HandToUnelevatedCopy(std::string_view commandLine, const std::string& program);

// In a copy started with the rights: gives the copy that started it a duplicate of
// `handle` (same access), which that copy holds, without knowing of it, until it ends.
// False when `commandLine` names no such copy or the duplicate failed.
bool ShareWithUnelevatedCopy(std::string_view commandLine, HANDLE handle);

// The user who started this program, in which session: in a copy started with the rights,
// the user of the copy that started it, who may be another account than this copy's.
StartingUser UserWhoStarted(std::string_view commandLine);

// The role marker of a program file, read alone: the copy that is about to ask for an
// administrator's rights reads nothing more of its file, however large its package.
// Unknown for a file too short to hold it; throws the file error when it cannot be read.
Role RoleOfProgram(const ByteSource& program);
Role RoleOfProgramFile(const std::string& path);

// This program's file, held from before anything of it is read, and its role marker as
// read through that hold.
struct HeldProgram {
    FileHandle file;
    Role role = Role::Unknown;
};

// Opens the program file at `path` for reading, shared with readers only, so that while the
// result lives no one can write, rename or delete it: the role read from it and the file
// that the prompt for an administrator's rights names are one. The file must hold the
// headers of `runningImage` (the image as mapped, this process's own by default), byte for
// byte but for the image base that the loader sets, so that a file put at the path before
// the hold is not taken for this program. Throws PlatformError naming the file when it
// cannot be held or read, or holds another program.
HeldProgram HoldRunningProgram(const std::string& path,
                               const void* runningImage = GetModuleHandleW(nullptr));

// The same for the running process, through the shell's "runas" verb; `entryScope` as in
// ProcessStart.
std::optional<int> RestartElevatedIfNeeded(Role role, const std::string& startFolder,
                                           std::optional<InstallScope> entryScope);

// The arguments behind the program's name, without the mark of a restarted copy.
std::string_view ProgramArguments(std::string_view commandLine);

}  // namespace kolvane
