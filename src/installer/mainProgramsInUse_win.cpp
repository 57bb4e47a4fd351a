// Before a run replaces or deletes files: the programs that hold them are named, and closed
// when the user agrees (an unattended run agrees unless told not to). What was closed may
// be started again from the final page.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "installer/ProgramsInUse_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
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
                                      const std::string& folder, const std::string& whose) {
    // Nothing can hold a file of a folder that is not there: a first installation asks
    // nothing of anyone.
    if (files.empty() || !IsFolder(folder)) return;
    if (Arguments.silent && !Arguments.closeApplications) return;
    const std::unique_ptr<RestartManager> restartManager = SystemRestartManager();
    const ProgramsInUse inUse =
        FindProgramsInUse(files, folder, ExecutablePath(), *restartManager, SnapshotProcesses);
    if (inUse.programs.empty()) return;
    const std::string listed =
        "These programs use files " + whose + ":" + ProgramLines(inUse.programs);
    if (!Arguments.silent &&
        ShowMessageBox(listed + "\r\n\r\nClose them now?", MessageKind::Question,
                       MessageButtons::YesNo) != MessageResult::Yes)
        return;
    const std::vector<RunningProgram> closed =
        ClosePrograms(inUse, *restartManager, kClosePatience, [] { Delay(kClosePause); });
    if (Arguments.silent)
        ShowMessageBox(listed + "\r\nThey were asked to close; " + std::to_string(closed.size()) +
                           " of " + std::to_string(inUse.programs.size()) + " did.",
                       MessageKind::Information);
    for (const RunningProgram& program : closed) {
        const bool known = std::any_of(
            closedPrograms_.begin(), closedPrograms_.end(),
            [&](const std::string& image) { return EqualIgnoringCase(image, program.image); });
        if (program.restartable && !known) closedPrograms_.push_back(program.image);
    }
}

void TFormInstall::StartClosedProgramsAgain() {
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
