// Before a run replaces or deletes files: the programs that hold them are named, and closed
// when the user agrees (an unattended run agrees unless told not to). What was closed may
// be started again from the final page, with the rights of the user who started the run.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "installer/ProcessAccount_win.h"
#include "installer/ProgramsInUse_win.h"
#include "installer/SilentLog_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/Role.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

namespace {

// How long programs asked to close are waited for, all together.
constexpr std::chrono::seconds kClosePatience{10};
constexpr uint32_t kClosePause = 50;

std::string ProgramLines(const std::vector<RunningProgram>& programs) {
    std::string lines;
    for (const RunningProgram& program : programs)
        lines += "\r\n" + program.name + (program.image.empty() ? "" : " (" + program.image + ")");
    return lines;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void TFormInstall::CloseProgramsUsing(const std::vector<std::string>& files,
                                      const std::string& folder, const std::string& heading) {
    // Nothing can hold a file of a folder that is not there: a first installation asks
    // nothing of anyone.
    if (files.empty() || !IsFolder(folder)) return;
    if (Arguments.silent && !Arguments.closeApplications) return;
    if (!restartManager_) restartManager_ = SystemRestartManager();
    ProgramsInUse inUse;
    try {
        inUse = FindProgramsInUse(files, ExecutablePath(), ExecutablePath(), *restartManager_,
                                  SnapshotProcesses);
    } catch (const std::exception& error) {
        // The run goes on as if nothing held its files: each one that is held still gets
        // its Retry and Cancel.
        AppendToLog(Arguments.logFile, MessageKind::Warning,
                    "The programs that use the files of this run could not be looked for: " +
                        std::string(error.what()));
        return;
    }
    if (inUse.programs.empty()) return;
    const std::string listed = heading + ProgramLines(inUse.programs);
    if (!Arguments.silent &&
        ShowMessageBox(listed + "\r\n\r\n" + Text()("message.close_now"), MessageKind::Question,
                       MessageButtons::YesNo) != MessageResult::Yes)
        return;
    // A copy with an administrator's rights starts nothing itself: only the copy the user
    // started, with the user's own rights, may.
    const bool canStartAsUser = static_cast<bool>(HandOverStart) || !HasAdministratorRights();
    auto startAgain = [&](const RunningProgram& program) {
        return canStartAsUser && MayStartAgain(program, StartedBy, folder);
    };
    const std::vector<RunningProgram> closed = ClosePrograms(
        inUse, *restartManager_, startAgain, kClosePatience, [] { Delay(kClosePause); });
    if (Arguments.silent)
        ShowMessageBox(listed + "\r\nThey were asked to close; " + std::to_string(closed.size()) +
                           " of " + std::to_string(inUse.programs.size()) + " did.",
                       MessageKind::Information);
    // Only the setup's final page starts programs again.
    if (Arguments.silent || RoleOf(SelfImage) != Role::Installer) return;
    bool leftOut = false;
    for (const RunningProgram& program : closed) {
        if (!MayStartAgain(program, StartedBy, folder)) continue;
        if (!canStartAsUser) {
            leftOut = true;
        } else if (inUse.foundByRestartManager) {
            restartThroughRestartManager_ = true;
        } else if (std::none_of(closedPrograms_.begin(), closedPrograms_.end(),
                                [&](const std::string& image) {
                                    return EqualIgnoringCase(image, program.image);
                                })) {
            closedPrograms_.push_back(program.image);
        }
    }
    if (leftOut)
        AppendToLog(Arguments.logFile, MessageKind::Information,
                    "The programs closed for the run are not started again: no copy of the "
                    "program runs with the rights of the user who started it.");
}

bool TFormInstall::OffersToStartClosedPrograms() const {
    return restartThroughRestartManager_ || !closedPrograms_.empty();
}

void TFormInstall::StartClosedProgramsAgain() {
    if (restartThroughRestartManager_ && !restartManager_->Restart())
        AppendToLog(Arguments.logFile, MessageKind::Warning,
                    "The programs closed for the run could not all be started again.");
    // The installed application, when "Execute application." starts it already, once only.
    const std::string started = CheckExecute.Checked() ? InstalledApplication() : "";
    for (const std::string& program : closedPrograms_)
        if (started.empty() || !EqualIgnoringCase(program, started)) StartWithUsersRights(program);
}

void TFormInstall::StartWithUsersRights(const std::string& program) {
    // Never with the administrator's rights this copy may hold.
    if (HandOverStart) {
        HandOverStart(program);
        return;
    }
    ShellExecuteW(Handle(), nullptr, Wide(program).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kolvane
