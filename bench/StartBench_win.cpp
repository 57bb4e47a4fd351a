// Opening a large setup against opening an empty one. The real builder makes both setups:
// one from every file of FILES_FOLDER, one from no file at all. They are then started in
// turns; each start is timed from CreateProcess until the wizard window is visible and has
// handled everything it was busy with, and the process's peak working set is read then.
// Usage: start_bench FILES_FOLDER (with its trailing backslash)
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Driver.h"
#include "builder/CreateIds.h"

using namespace kolvane;
using namespace kolvane::e2e;

namespace {

constexpr int kRounds = 9;
constexpr auto kLongWait = std::chrono::minutes(5);
constexpr char kBuilderCaption[] = "Kolvane Installer version Beta 2.0";

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Compiles a project of `names` from `files` with a builder of its own; returns the setup.
std::string MakeSetup(const std::string& name, const std::string& files,
                      const std::vector<std::string>& names) {
    const std::string folder = FreshFolder("start-bench\\" + name);
    const std::string out = FreshFolder("start-bench\\" + name + "\\out");
    Process builder(CopyProgram(folder));
    HWND window = builder.WaitForWindow("TFormCreating", kBuilderCaption);
    SetText(Control(window, BuilderId::EditFolder), out.substr(0, out.size() - 1));
    SetText(Control(window, BuilderId::EditFormat), "");
    if (!names.empty()) {
        std::string quoted;
        for (const std::string& file : names) quoted += "\"" + file + "\" ";
        Click(Control(window, BuilderId::ButInsert));
        ChooseFiles(builder, files, quoted);
    }
    const std::string setup = out + Text(Control(window, BuilderId::EditProduct)) + ".exe";
    Click(Control(window, BuilderId::ButCompile));
    Press(WaitForMessageBox(builder, kLongWait));
    PostMessageA(window, WM_CLOSE, 0, 0);
    builder.WaitForExit(kLongWait);
    return setup;
}

struct WindowOf {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindWizard(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowOf*>(parameter);
    char name[64];
    if (ProcessOf(window) == search.process && IsWindowVisible(window) &&
        GetClassNameA(window, name, sizeof name) && std::string(name) == "TFormInstall") {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

struct Start {
    double seconds;
    double peakMiB;
};

// The driver's own wait polls every 50 ms, too coarse for a start: this one polls every ms.
Start TimeStart(const std::string& setup) {
    const auto begin = std::chrono::steady_clock::now();
    Process process(setup);
    WindowOf search{process.Id(), nullptr};
    while (!search.found) {
        if (std::chrono::steady_clock::now() - begin > kLongWait)
            throw std::runtime_error("no wizard");
        EnumWindows(FindWizard, reinterpret_cast<LPARAM>(&search));
        if (!search.found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DWORD_PTR ignored;
    SendMessageTimeoutA(search.found, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    PROCESS_MEMORY_COUNTERS counters{};
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.Id());
    GetProcessMemoryInfo(handle, &counters, sizeof counters);
    CloseHandle(handle);
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    process.WaitForExit();
    return {seconds, static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

LONGLONG FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return (LONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string files = argv[1];
    const std::string empty = MakeSetup("empty", files, {});
    const std::string large = MakeSetup("large", files, FilesIn(files));
    std::printf("setups: empty %lld bytes, large %lld bytes\n", FileSize(empty), FileSize(large));

    std::vector<double> emptySeconds, largeSeconds, emptyPeak, largePeak;
    for (int round = 0; round < kRounds; ++round) {
        const Start a = TimeStart(empty);
        const Start b = TimeStart(large);
        std::printf("round %d: empty %.3f s (peak %.1f MiB), large %.3f s (peak %.1f MiB)\n",
                    round + 1, a.seconds, a.peakMiB, b.seconds, b.peakMiB);
        emptySeconds.push_back(a.seconds);
        largeSeconds.push_back(b.seconds);
        emptyPeak.push_back(a.peakMiB);
        largePeak.push_back(b.peakMiB);
    }
    // The machine is shared and noisy: both the median and the best start of each.
    const double emptyMedian = Median(emptySeconds), largeMedian = Median(largeSeconds);
    const double emptyBest = *std::min_element(emptySeconds.begin(), emptySeconds.end());
    const double largeBest = *std::min_element(largeSeconds.begin(), largeSeconds.end());
    std::printf("median: empty %.3f s, large %.3f s, large / empty = %.2f\n", emptyMedian,
                largeMedian, largeMedian / emptyMedian);
    std::printf("best: empty %.3f s, large %.3f s, large / empty = %.2f\n", emptyBest, largeBest,
                largeBest / emptyBest);
    std::printf("peak working set: empty %.1f MiB, large %.1f MiB\n",
                *std::max_element(emptyPeak.begin(), emptyPeak.end()),
                *std::max_element(largePeak.begin(), largePeak.end()));
    return 0;
}
