#include "app/Startup_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <optional>
#include <string>

#include "app/Elevation_win.h"
#include "app/RelaunchCopy_win.h"
#include "app/ShellRun_win.h"
#include "installer/ExitCodes.h"
#include "package/ExeMod.h"
#include "package/Markers.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "ui/Application_win.h"
#include "ui/MessageBox_win.h"

namespace kolvane {
namespace {

// A program that hands a new image to its own file writes it to this file beside itself
// and starts it with its own path as argument 1.
constexpr char kTemporaryCopy[] = "temp0a0.exe";
constexpr char kTemporaryCopyUpper[] = "TEMP0A0.EXE";
// The temporary copy restarts the replaced program with this argument, compared exactly.
constexpr char kRestartArgument[] = "deltemp";
constexpr uint32_t kRetryPauseMs = 10;

// Read from the system's UTF-16 command line: the runtime's ANSI arguments would replace
// letters outside the code page by look-alikes ("Łódź" by "Lodz"), which name
// another file. One that is no Unicode text names none.
std::string FirstArgument() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return "";
    const std::optional<std::string> first = count > 1 ? TryNarrow(arguments[1]) : std::nullopt;
    LocalFree(arguments);
    return first.value_or("");
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Tries once to clear the read-only attribute; false when it is still set afterwards, as
// on a read-only medium.
bool ClearReadOnly(const std::string& path) {
    SetAttributesOf(path, AttributesOf(path) & ~DWORD{FILE_ATTRIBUTE_READONLY});
    return !IsReadOnly(path);
}

// The process that runs `path` has to end before the file can go, so deleting is retried
// every 10 ms for as long as it takes. A read-only attribute that cannot be cleared means
// the file will never go: waiting would hang this invisible process for good.
void DeleteOnceReleased(const std::string& path) {
    while (!RemoveFile(path) && FileExists(path)) {
        if (IsReadOnly(path) && !ClearReadOnly(path)) return;
        Delay(kRetryPauseMs);
    }
}

// The result is not looked at: a start that fails ends this process all the same. It
// returns once the program has started, not while the shell may still be starting it.
void Start(const std::string& file, const char* arguments = nullptr) {
    const std::wstring wideFile = Wide(file);
    const std::wstring wideArguments = arguments ? Wide(arguments) : std::wstring();
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC;
    execute.lpVerb = L"open";
    execute.lpFile = wideFile.c_str();
    execute.lpParameters = arguments ? wideArguments.c_str() : nullptr;
    execute.nShow = SW_SHOW;
    ShellExecuteExW(&execute);
}

// A program on a read-only medium runs from a copy on the Windows drive instead, in a
// folder named like the file, which later starts use again. The copy gets this program's
// arguments. An unattended run waits for it and ends with its exit code, and so does a
// setup or an uninstaller, whose copy may ask for an administrator's rights: held until
// it ends, the copy cannot be replaced by another program before the prompt names it.
// The builder's process ends at once. A copy that cannot be made this program's starts
// nothing: the run says so (in its log when unattended) and ends.
std::optional<int> RelaunchFromWritableCopy(const std::string& self, const std::string& arguments,
                                            const SetupArguments& requested) {
    if (!IsReadOnly(self) || ClearReadOnly(self)) return std::nullopt;
    const std::string name(FileNamePart(self));
    const std::string folder = std::string(1, WindowsDrive()) + ":\\" + name;
    const std::string copy = folder + "\\" + name;
    // Held until the copy has started, and while this process waits for it.
    std::optional<HeldCopy> held;
    try {
        held = HoldCopyOfSelf(folder, copy);
    } catch (const PlatformError& error) {
        ShowMessageBox(error.what(), MessageKind::Error);
        return exit_codes::kFileNotWritten;
    }
    App().Terminate();
    if (requested.silent || RoleOfProgramFile(copy) != Role::Builder) {
        const ShellRun run = StartAndWait("open", copy, arguments, SW_SHOW);
        // A copy that could not be started did nothing: that is no success.
        return run.error == ERROR_SUCCESS ? static_cast<int>(run.exitCode)
                                          : exit_codes::kFileNotWritten;
    }
    Start(copy, arguments.c_str());
    return std::nullopt;
}

// Running as the temporary copy: waits for the program named by `target` to end, puts
// this image in its place and restarts it, which then deletes this copy.
void ReplaceTarget(const std::string& target) {
    // Without a target there is nothing to replace, and no file to delete or start.
    if (!target.empty()) {
        LoadSelfImage();
        DeleteOnceReleased(target);
        SaveSelfImage(target);
        Start(target, kRestartArgument);
    }
    App().Terminate();
}

}  // namespace

std::optional<int> RunStartupProtocol(const std::string& arguments,
                                      const SetupArguments& requested) {
    const std::string self = ExecutablePath();
    ChangeCurrentFolder(ExecutableFolder());
    const std::optional<int> relaunched = RelaunchFromWritableCopy(self, arguments, requested);
    const std::string argument = FirstArgument();
    // Relative to the executable's folder, which is current now.
    if (argument == kRestartArgument) DeleteOnceReleased(kTemporaryCopy);
    if (AsciiUpper(FileNamePart(self)) == kTemporaryCopyUpper) ReplaceTarget(argument);
    return relaunched;
}

}  // namespace kolvane
