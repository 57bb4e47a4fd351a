// Program start: the start-up protocol, then the role read from the program's own file,
// both windows, and the message loop.
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "app/Elevation_win.h"
#include "app/LibrarySearch_win.h"
#include "app/Startup_win.h"
#include "builder/Create.h"
#include "installer/DestinationFolder.h"
#include "installer/EarlierInstallation_win.h"
#include "installer/ExitCodes.h"
#include "installer/Registration_win.h"
#include "installer/SilentLog_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/Role.h"
#include "package/Utf8.h"
#include "ui/Application_win.h"
#include "ui/MessageBox_win.h"

namespace kolvane {
namespace {

constexpr char kDamagedMarker[] =
    "This program file is damaged: it is neither the builder, a setup nor an uninstaller "
    "(its role marker is unknown).";

// What stopped the program before it could say so itself: in the log when unattended, in a
// box otherwise. A command line that was not read sent no message to the log yet.
void ReportStartFailure(const std::string& text) {
    if (!RedirectingMessageBoxes()) {
        const std::wstring_view commandLine = GetCommandLineW();
        const SetupArguments requested = ParseSetupArguments(ProgramArguments(Utf8ForDisplay(
            {reinterpret_cast<const char16_t*>(commandLine.data()), commandLine.size()})));
        if (requested.silent) RedirectMessageBoxes(SilentLog(requested.logFile));
    }
    try {
        ShowMessageBox(text, MessageKind::Error);
    } catch (const std::exception&) {
        // Nothing is left to say it with.
    }
}

int RunProgram() {
    App().Initialize();
    // A relative path on the command line means the folder the program was started in,
    // which start-up leaves for the program's own.
    const std::string startFolder = CurrentFolder();
    const std::string commandArguments =
        WithAbsoluteLogFile(ProgramArguments(ProcessCommandLine()), startFolder);
    SetupArguments requested = ParseSetupArguments(commandArguments);
    // An unattended run shows no window from here on, a failure to start included.
    if (requested.silent) RedirectMessageBoxes(SilentLog(requested.logFile));
    if (const std::optional<int> relaunched = RunStartupProtocol(commandArguments, requested))
        return *relaunched;
    App().SetTitle("Kolvane Installer");
    // The role is decided here, once: later changes of the marker in memory don't move it.
    // It is read alone, so that a copy that hands its work to one with an administrator's
    // rights has read nothing else of its file when it does; and through a hold of the
    // file taken first and kept until that copy has ended, so that the file the prompt
    // names is the one whose role was read, and the one that runs.
    Role role = Role::Unknown;
    {
        const HeldProgram held = HoldRunningProgram(ExecutablePath());
        role = held.role;
        if (role == Role::Unknown) {
            ShowMessageBox(kDamagedMarker, MessageKind::Error);
            return exit_codes::kDamagedProgram;
        }
        // An uninstaller removes for whom its entry says, found in either list by the
        // command that names it: started from its folder, it has no switch to tell.
        const std::optional<InstallScope> entryScope =
            role == Role::Uninstaller ? ScopeOfEntryNaming(ExecutablePath()) : std::nullopt;
        if (entryScope) requested.scope = entryScope;
        // A setup follows an earlier installation of its product for the current user
        // alone, asking for no rights; the copy started with them never looks, as its
        // user's list may be another account's.
        if (role == Role::Installer && !requested.scope && !StartedElevated(ProcessCommandLine()))
            requested.scope = ScopeToFollow(ExecutablePath());
        const std::optional<InstallScope> ownScope =
            role == Role::Installer ? requested.scope : entryScope;
        if (const std::optional<int> exitCode =
                RestartElevatedIfNeeded(role, startFolder, ownScope))
            return *exitCode;
    }
    LoadSelfImage();
    App().SetShowMainForm(role == Role::Builder);
    const SetupArguments arguments = role == Role::Builder ? SetupArguments{} : requested;
    if (!arguments.silent) RedirectMessageBoxes(nullptr);
    // The start-up protocol may have handed the work to another copy already.
    const bool handedOver = App().Terminated();
    // An unattended run says what it did not take, so that a mistyped switch shows.
    if (arguments.silent && !handedOver) {
        for (const std::string& unknown : arguments.unknown)
            ShowMessageBox("The argument \"" + unknown + "\" is unknown and was ignored.",
                           MessageKind::Warning);
    }
    if (role == Role::Installer && arguments.destination && !handedOver) {
        if (const std::optional<std::string> refusal = DestinationRefusal(*arguments.destination)) {
            ShowMessageBox(*refusal, MessageKind::Error);
            return exit_codes::kDestinationRefused;
        }
    }
    TFormCreating formCreating;
    FormCreating = &formCreating;
    formCreating.Create();
    TFormInstall formInstall;
    FormInstall = &formInstall;
    formInstall.Arguments = arguments;
    formInstall.StartedBy = UserWhoStarted(ProcessCommandLine());
    if (StartedElevated(ProcessCommandLine())) {
        formInstall.HandOverStart = [](const std::string& application) {
            return HandToUnelevatedCopy(ProcessCommandLine(), application);
        };
        formInstall.ShareWithStartingCopy = [](HANDLE handle) { ShareWithUnelevatedCopy(ProcessCommandLine(), handle); };
    }
    formInstall.Create();
    if (arguments.silent) return handedOver ? exit_codes::kSuccess : formInstall.RunSilently();
    App().Run();
    return formInstall.WizardExitCode();
}

}  // namespace
}  // namespace kolvane

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    kolvane::RestrictLibrarySearch();
    try {
        return kolvane::RunProgram();
    } catch (const std::exception& error) {
        kolvane::ReportStartFailure(error.what());
        return 1;
    }
}
