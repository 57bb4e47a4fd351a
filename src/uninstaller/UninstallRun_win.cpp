// The uninstallation behind "Ok": the links, the installed files and the entry in the
// list of installed programs go, and a two-line batch file removes the uninstaller.
#include <windows.h>

#include <algorithm>
#include <string>

#include "builder/Create.h"
#include "installer/ExitCodes.h"
#include "installer/FileType_win.h"
#include "installer/ProgressPace.h"
#include "installer/Registration_win.h"
#include "installer/Shortcut_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/WideFiles_win.h"
#include "script/PathParts.h"
#include "script/ProjectRules.h"
#include "ui/MessageBox_win.h"
#include "uninstaller/DeleteBatch_win.h"
#include "uninstaller/InstalledFileRemoval_win.h"

namespace kolvane {

namespace {

constexpr uint32_t kPauseAfterDeleting = 75;

std::string RestartFinishesText(const std::vector<std::string>& queued, const Texts& text) {
    std::string message = text("uninstall.restart");
    for (const std::string& file : queued) message += "\r\n" + file;
    return message;
}

std::string FilesStayedText(int stayed, const Texts& text) {
    return text(stayed == 1 ? "uninstall.stayed_one" : "uninstall.stayed_many",
                {{"count", std::to_string(stayed)}});
}

}  // namespace

void TFormInstall::RunUninstallation() {
    for (Panel* page : {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6})
        page->SetVisible(false);
    const Texts text = Text();
    const std::string question = text("uninstall.confirm", {{"product", State.Product}});
    if (ShowMessageBox(question, MessageKind::Information, MessageButtons::OkCancel) !=
        MessageResult::Ok)
        return;
    // The installing page says it while the check of a large uninstaller still runs.
    Panel5.SetVisible(true);
    Panel5.BringToFront();
    if (EndIfDamaged()) return;

    const std::string folder = State.DriveRoot + State.DestFolder;
    // Names that could reach outside their folder are left alone, and said.
    for (const std::string& line : refusedFiles_)
        ShowMessageBox(text("uninstall.not_plain", {{"file", line}}), MessageKind::Warning);
    // Links are looked for only while the program they start is still there.
    if (const std::optional<std::string> refusal = ShortcutRefusal(State.ShortCut)) {
        ShowMessageBox(text("uninstall.no_link", {{"reason", *refusal}}), MessageKind::Warning);
    } else if (FileExists(folder + std::string(FileNamePart(State.ShortCut)))) {
        const std::string target = LinkTarget(folder, State.ShortCut);
        for (const char* folderKind : {"Programs", "Desktop", "Startup"})
            UpdateShortcut(target, "Create_Shortcut", folderKind, true);
    }
    // The file type goes too, while its program is still there to tell it by.
    if (const std::optional<FileType> type = ProjectFileType(State, folder, Arguments.Scope());
        type && !RemoveFileType(*type, State.GUID, ExecutablePath())) {
        ShowMessageBox(
            text("uninstall.type_kept", {{"type", State.Format}, {"product", State.Product}}),
            MessageKind::Warning);
        failure_ = exit_codes::kRegistryFailure;
    }
    const ListBox& files = FormCreating->ListBox1;
    std::vector<std::string> listed;
    for (int i = 0; i < files.Count(); ++i) listed.push_back(files.Item(i));
    CloseProgramsUsing(listed, folder,
                       text("message.programs_delete", {{"product", State.Product}}));
    // The queue for the next start is the machine's: an uninstall for the current user alone
    // leaves it alone, and so does one whose folder others may change by now.
    const std::optional<std::string> queueRefusal =
        Arguments.Scope() == InstallScope::AllUsers ? RestartQueueRefusal(folder) : std::nullopt;
    const bool mayQueue = Arguments.Scope() == InstallScope::AllUsers && !queueRefusal;
    const FileRemover remover = SystemFileRemover();
    std::vector<std::string> queued;
    // The bar moves on by one for each file, shown at the pace of ProgressPace; before a
    // message, and at the end, as it is.
    ProgressPace pace;
    const int maximum = ProgressBar1.Max();
    int position = ProgressBar1.Position();
    // Files that are gone already count as removed; files still there stayed.
    int stayed = 0;
    for (const std::string& file : listed) {
        const Removal removal = RemoveInstalledFile(file, mayQueue, remover);
        if (removal == Removal::QueuedForRestart) {
            queued.push_back(file);
        } else if (removal != Removal::Deleted) {
            ProgressBar1.SetPosition(position);
            ShowMessageBox(text("uninstall.not_deleted", {{"file", file}}), MessageKind::Plain);
            if (removal == Removal::Stayed) ++stayed;
        }
        position = std::min(position + 1, maximum);
        if (pace.Due()) ProgressBar1.SetPosition(position);
    }
    ProgressBar1.SetPosition(position);
    Delay(kPauseAfterDeleting);
    if (stayed > 0) {
        if (queueRefusal)
            ShowMessageBox(text("uninstall.no_queue", {{"reason", *queueRefusal}}),
                           MessageKind::Warning);
        // The entry and this uninstaller stay, so that a second run can finish the work.
        ShowMessageBox(FilesStayedText(stayed, text), MessageKind::Plain);
        failure_ = exit_codes::kFilesLeft;
        Close();
        return;
    }
    // Success only once the entry is gone: one left behind would name an uninstaller that
    // is no more, so both stay, and the run ends as a registry failure.
    const std::string self = ExecutablePath();
    if (!RemoveUninstallEntry(Arguments.Scope(), State.GUID, self) &&
        HoldsUninstallEntry(Arguments.Scope(), State.GUID, self)) {
        ShowMessageBox(text("uninstall.entry_kept", {{"product", State.Product}}),
                       MessageKind::Error);
        failure_ = exit_codes::kRegistryFailure;
        Close();
        return;
    }
    if (queued.empty()) {
        ShowMessageBox(text("uninstall.success"), MessageKind::Plain);
    } else {
        ShowMessageBox(RestartFinishesText(queued, text), MessageKind::Plain);
        failure_ = exit_codes::kRestartNeeded;
    }
    if (!StartDeleteBatch(ShareWithStartingCopy))
        ShowMessageBox(text("uninstall.self_stays", {{"file", self}}), MessageKind::Warning);
    Close();
}

}  // namespace kolvane
