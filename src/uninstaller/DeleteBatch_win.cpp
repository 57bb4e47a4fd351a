#include "uninstaller/DeleteBatch_win.h"

#include "package/ExeMod.h"

namespace kolvane {

namespace {

constexpr char kBatchName[] = "delexec.bat";

// Starts the batch file hidden, so that it runs only once this process has ended: the
// uninstaller it deletes cannot be deleted while it runs. The command interpreter first
// reads a line from a pipe whose only writer is this process; the system closes it when
// the process ends, and the read returns.
void StartBatchAfterExit(const std::string& folder,
                         const std::function<void(HANDLE)>& shareWriter) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return;
    SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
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
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.c_str(), &startup, &process)) {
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

}  // namespace

void StartDeleteBatch(const std::function<void(HANDLE)>& shareWriter) {
    const std::string batchFolder = CurrentFolder();
    // The command interpreter expands "%" in a batch line; "%%" stands for one.
    const std::string batch =
        "del \"" + DoubledPercents(ExecutablePath()) + "\"\r\ndel delexec.bat\r\n";
    WriteStringToFile(
        batch, (batchFolder.ends_with('\\') ? batchFolder : batchFolder + "\\") + kBatchName);
    StartBatchAfterExit(batchFolder, shareWriter);
}

}  // namespace kolvane
