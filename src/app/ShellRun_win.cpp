#include "app/ShellRun_win.h"

#include <shellapi.h>

namespace kolvane {

ShellRun StartAndWait(const char* verb, const std::string& file, const std::string& parameters,
                      int show) {
    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    execute.lpVerb = verb;
    execute.lpFile = file.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = show;
    if (!ShellExecuteExA(&execute)) return {GetLastError(), 0};
    ShellRun run;
    if (execute.hProcess) {
        WaitForSingleObject(execute.hProcess, INFINITE);
        GetExitCodeProcess(execute.hProcess, &run.exitCode);
        CloseHandle(execute.hProcess);
    }
    return run;
}

}  // namespace kolvane
