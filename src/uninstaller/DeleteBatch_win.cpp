#include "uninstaller/DeleteBatch_win.h"

#include "package/ExeMod.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "uninstaller/DeleteBatch.h"

namespace kolvane {

namespace {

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
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = reader;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    // By its full path: a bare name is looked for in the current folder first, which is
    // the installation folder.
    std::wstring command = Wide(DeleteBatchCommand(SystemFolder() + "\\cmd.exe"));
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       Wide(folder).c_str(), &startup, &process)) {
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

// The uninstaller's name as the batch can write it: as it is, or else its short form.
std::optional<std::string> BatchText(const std::string& uninstaller) {
    if (std::optional<std::string> text = DeleteBatchText(FileNamePart(uninstaller))) return text;
    const std::string shortName = ShortPathOf(uninstaller);
    return shortName.empty() ? std::nullopt : DeleteBatchText(FileNamePart(shortName));
}

}  // namespace

bool StartDeleteBatch(const std::function<void(HANDLE)>& shareWriter) {
    const std::string uninstaller = ExecutablePath();
    const std::string batchFolder = uninstaller.substr(0, uninstaller.find_last_of('\\') + 1);
    if (!InterpreterRunsIn(batchFolder)) return false;
    const std::optional<std::string> batch = BatchText(uninstaller);
    if (!batch) return true;
    WriteStringToFile(*batch, batchFolder + kDeleteBatchName);
    StartBatchAfterExit(batchFolder, shareWriter);
    return true;
}

}  // namespace kolvane
