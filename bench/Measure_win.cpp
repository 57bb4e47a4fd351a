/*
 * Helpers for timing and watching programs under test: waiting on a condition with a deadline,
 * finding a process's visible window, reading file sizes and peak working sets, and running a
 * program either to collect the number it prints (RunLimit) or to its end while sampling its
 * memory (RunToEnd). Figures keeps named series of values, and Median, Min and Max each read one
 * series by name through at(), so asking for a name never added throws std::out_of_range.
 */
#include "Measure_win.h"

#include <psapi.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace kolvane::bench {

namespace {

// The id of the process that owns the window.
DWORD ProcessOfWindow(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
}

// Working sets are looked at this often while a program runs to its end: seldom, as each look
// asks the wineserver that the program needs too.
constexpr auto kPeakInterval = std::chrono::milliseconds(25);

}  // namespace

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// done is checked before every sleep, so a condition already true returns without waiting; e.g. a
// 100 ms interval and a 1 s timeout allow about ten checks before the throw.
void PollUntil(const std::function<bool()>& done, const char* what,
               std::chrono::milliseconds interval, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) throw std::runtime_error(std::string("timed out: ") + what);
        std::this_thread::sleep_for(interval);
    }
}

// Returns once the window's thread has handled a WM_NULL, i.e. its earlier messages, or after ten
// minutes; the outcome is not looked at.
void SyncLong(HWND window) {
    DWORD_PTR ignored;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10 * 60 * 1000, &ignored);
}

// The first window of the class that belongs to the process, is visible and enabled, and passes
// wanted when one is given; null when none does.
HWND VisibleWindowOf(DWORD process, const char* windowClass, const std::function<bool(HWND)>& wanted) {
    // The system picks the windows of the class, in one request.
    for (HWND window = FindWindowExA(nullptr, nullptr, windowClass, nullptr); window;
         window = FindWindowExA(nullptr, window, windowClass, nullptr))
        if (ProcessOfWindow(window) == process && IsWindowVisible(window) && IsWindowEnabled(window) &&
            (!wanted || wanted(window)))
            return window;
    return nullptr;
}

uint64_t FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error("no file " + path);
    // The high and low 32-bit halves put together into the full size.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

double PeakMiB(DWORD process) {
    // Any failure gives 0, which the maximum taken in RunToEnd simply passes over.
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (!handle) return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    const BOOL ok = GetProcessMemoryInfo(handle, &counters, sizeof counters);
    CloseHandle(handle);
    return ok ? static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20) : 0;
}

double RunLimit(const std::string& program, const std::string& arguments) {
    // The pipe's handles are made inheritable, then the read end is made private again so the
    // child receives only the write end.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) throw std::runtime_error("no pipe");
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer;
    startup.hStdError = writer;
    PROCESS_INFORMATION info{};
    std::string command = "\"" + program + "\" " + arguments;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start " + program);
    // The parent's copy of the write end has to go: otherwise the read loop never sees the pipe
    // end when the child exits.
    CloseHandle(writer);
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(reader);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The child's output is taken as seconds, e.g. "0.1234\n" gives 0.1234; stod throws when no
    // number starts the text.
    if (code != 0) throw std::runtime_error("the copy limit failed: " + arguments);
    return std::stod(output);
}

Ended RunToEnd(const std::string& program, const std::string& arguments) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string command = "\"" + program + "\" " + arguments;
    const auto start = Clock::now();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start " + program);
    double peak = 0;
    // Waits in 25 ms slices, sampling the peak after each slice that ends without the exit; a
    // program that ends within the first slice reports a peak of 0.
    while (WaitForSingleObject(info.hProcess, static_cast<DWORD>(kPeakInterval.count())) ==
           WAIT_TIMEOUT)
        peak = std::max(peak, PeakMiB(info.dwProcessId));
    // The time includes creating the process, as the clock started before CreateProcessA.
    const double seconds = SecondsSince(start);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {seconds, peak, code};
}

double Figures::Median(const std::string& name) const {
    std::vector<double> values = values_.at(name);
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5, an odd count takes the
    // middle one.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Figures::Min(const std::string& name) const {
    const std::vector<double>& values = values_.at(name);
    return *std::min_element(values.begin(), values.end());
}

double Figures::Max(const std::string& name) const {
    const std::vector<double>& values = values_.at(name);
    return *std::max_element(values.begin(), values.end());
}

}  // namespace kolvane::bench
