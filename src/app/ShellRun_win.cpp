/*
 * Starts a file through the shell's ShellExecuteExW and blocks until the started process ends,
 * returning the shell's error code on failure or the process's exit code on success.
 */
#include "app/ShellRun_win.h"

#include <shellapi.h>

#include "package/WideText_win.h"

namespace kolvane {

ShellRun StartAndWait(const char* verb, const std::string& file, const std::string& parameters,
                      int show) {
    // The wide strings must outlive the call, because `execute` only points into them.
    const std::wstring wideVerb = Wide(verb);
    const std::wstring wideFile = Wide(file);
    const std::wstring wideParameters = Wide(parameters);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // NOCLOSEPROCESS hands back the process handle to wait on; FLAG_NO_UI keeps the shell's own
    // error boxes away.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    execute.lpVerb = wideVerb.c_str();
    execute.lpFile = wideFile.c_str();
    execute.lpParameters = wideParameters.c_str();
    execute.nShow = show;
    if (!ShellExecuteExW(&execute)) return {GetLastError(), 0};
    ShellRun run;
    // Without a process handle, the run reports ERROR_SUCCESS with exit code 0.
    if (execute.hProcess) {
        WaitForSingleObject(execute.hProcess, INFINITE);
        GetExitCodeProcess(execute.hProcess, &run.exitCode);
        CloseHandle(execute.hProcess);
    }
    return run;
}

}  // namespace kolvane
