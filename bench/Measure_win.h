#pragma once
// Timing other programs from outside: fine-grained waits, the copy-limit program, programs
// run to their end, and peak working sets. The machine is shared and noisy, so figures are
// gathered round by round and summed up as medians.
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kolvane::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// Polls `done` every `interval` until it holds; throws with `what` after `timeout`. Under Wine
// every look at another process's windows asks the one wineserver, which the measured program
// needs too: looks are few and cheap, or the program measured would wait for them.
void PollUntil(const std::function<bool()>& done, const char* what,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5),
               std::chrono::milliseconds timeout = std::chrono::minutes(10));

// Returns once the window's thread has handled everything it was busy with, however long.
void SyncLong(HWND window);

// A visible, enabled top-level window of the process of that class for which `wanted` holds
// (when given), or none.
HWND VisibleWindowOf(DWORD process, const char* windowClass,
                     const std::function<bool(HWND)>& wanted = {});

// The size of a file; throws when it is missing.
uint64_t FileBytes(const std::string& path);

// The peak working set of a running process in MiB; 0 once it has ended.
double PeakMiB(DWORD process);

// Runs the copy-limit program with `arguments`; the seconds its work took, as it reports them.
double RunLimit(const std::string& program, const std::string& arguments);

// Runs a program to its end: its wall time from the start, and the highest peak working set
// seen meanwhile.
struct Ended {
    double seconds;
    double peakMiB;
    DWORD exitCode;
};
Ended RunToEnd(const std::string& program, const std::string& arguments);

// Figures by name, one value per round.
class Figures {
public:
    void Add(const std::string& name, double value) { values_[name].push_back(value); }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    double Median(const std::string& name) const;
    double Min(const std::string& name) const;
    double Max(const std::string& name) const;

private:
    std::map<std::string, std::vector<double>> values_;
};

}  // namespace kolvane::bench
