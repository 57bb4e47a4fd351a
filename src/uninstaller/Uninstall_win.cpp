// The uninstallation behind "Ok": the links, the installed files and the entry in the
// list of installed programs go, and a two-line batch file removes the uninstaller.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "builder/Create.h"
#include "installer/ExitCodes.h"
#include "installer/ProgressPace.h"
#include "installer/Registration_win.h"
#include "installer/Shortcut_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/WideFiles_win.h"
#include "script/PathParts.h"
#include "script/ProjectRules.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

namespace {

constexpr char kBatchName[] = "delexec.bat";
constexpr uint32_t kPauseAfterDeleting = 75;

// Starts the batch file hidden, so that it runs only once this process has ended: the
// uninstaller it deletes cannot be deleted while it runs. The command interpreter first
// reads a line from a pipe whose only writer is this process; the system closes it when
// the process ends, and the read returns.
void StartBatchAfterExit(const std::string& folder, const std::function<void(HANDLE)>& shareWriter) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return;
    SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = reader;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    // By its full path: a bare name is looked for in the current folder first, which is
    // the installation folder.
    std::string command =
        "\"" + SystemFolder() + "\\cmd.exe\" /d /c set /p kolvane_wait= & " + kBatchName;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (shareWriter) shareWriter(writer);
    } else {
        CloseHandle(writer);
    }
    // The writer stays open until this process ends, and the copy it was shared with.
    CloseHandle(reader);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
}

std::string DoubledPercents(const std::string& text) {
    std::string doubled;
    for (const char c : text) doubled.append(c == '%' ? 2 : 1, c);
    return doubled;
}

std::string FilesStayedText(int stayed) {
    return std::to_string(stayed) + (stayed == 1 ? " file was" : " files were") +
           " not deleted, as programs still use them. Close those programs and run the uninstaller again to "
           "finish.";
}

}  // namespace

void TFormInstall::RunUninstallation() {
    for (Panel* page : {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6}) page->SetVisible(false);
    const std::string question = "This program will uninstall Setup " + State.Product +
                                 " from your hard drive.\r\nClick OK to continue.";
    if (ShowMessageBox(question, MessageKind::Information, MessageButtons::OkCancel) != MessageResult::Ok) return;
    // The installing page says it while the check of a large uninstaller still runs.
    Panel5.SetVisible(true);
    Panel5.BringToFront();
    if (EndIfDamaged()) return;

    const std::string folder = State.DriveRoot + State.DestFolder;
    // Names that could reach outside their folder are left alone, and said.
    for (const std::string& line : refusedFiles_)
        ShowMessageBox(
            "The file \"" + line + "\" was not removed: its name is not a plain file name.",
            MessageKind::Warning);
    // Links are looked for only while the program they start is still there.
    if (const std::optional<std::string> refusal = ShortcutRefusal(State.ShortCut)) {
        ShowMessageBox("No link was removed: " + *refusal + ".", MessageKind::Warning);
    } else if (FileExists(folder + std::string(FileNamePart(State.ShortCut)))) {
        const std::string target = LinkTarget(folder, State.ShortCut);
        for (const char* folderKind : {"Programs", "Desktop", "Startup"})
            UpdateShortcut(target, "Create_Shortcut", folderKind, true);
    }
    // The bar moves on by one for each file, shown at the pace of ProgressPace; before a
    // message, and at the end, as it is.
    const ListBox& files = FormCreating->ListBox1;
    ProgressPace pace;
    const int maximum = ProgressBar1.Max();
    int position = ProgressBar1.Position();
    // Files that are gone already count as removed; files still there stayed.
    int stayed = 0;
    for (int i = 0; i < files.Count(); ++i) {
        const std::string file = files.Item(i);
        if (!RemoveFile(file)) {
            ProgressBar1.SetPosition(position);
            ShowMessageBox(file + " not deleted.", MessageKind::Plain);
            if (FileExists(file)) ++stayed;
        }
        position = std::min(position + 1, maximum);
        if (pace.Due()) ProgressBar1.SetPosition(position);
    }
    ProgressBar1.SetPosition(position);
    Delay(kPauseAfterDeleting);
    if (stayed > 0) {
        // The entry and this uninstaller stay, so that a second run can finish the work.
        ShowMessageBox(FilesStayedText(stayed), MessageKind::Plain);
        failure_ = exit_codes::kFilesLeft;
        Close();
        return;
    }
    ShowMessageBox("Uninstall Successful.", MessageKind::Plain);
    RemoveUninstallEntry(Arguments.Scope(), State.GUID, ExecutablePath());

    const std::string batchFolder = CurrentFolder();
    // The command interpreter expands "%" in a batch line; "%%" stands for one.
    const std::string batch =
        "del \"" + DoubledPercents(ExecutablePath()) + "\"\r\ndel delexec.bat\r\n";
    WriteStringToFile(batch, (batchFolder.ends_with('\\') ? batchFolder : batchFolder + "\\") + kBatchName);
    StartBatchAfterExit(batchFolder, ShareWithStartingCopy);
    Close();
}

}  // namespace kolvane
