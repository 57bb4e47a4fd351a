// What finding the programs that hold an installation's files costs, over the files of one
// folder: the Restart Manager asked about every file, the process snapshot, and both as a
// run does them; beside one attribute look per file, the least a run could do per file.
// Usage: programs_in_use_bench FOLDER [ROUNDS]   (every file of FOLDER; by default nine
//        rounds; medians, in milliseconds)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "installer/ProgramsInUse_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(kolvane::Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(folder + "\\" + kolvane::Narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

double MedianMilliseconds(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: programs_in_use_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    using namespace kolvane;
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const std::vector<std::string> files = FilesOf(folder);
    const std::string self = "C:\\none\\self.exe";
    size_t found = 0;

    const double attributes = MedianMilliseconds(rounds, [&] {
        for (const std::string& file : files)
            found += AttributesOf(file) != INVALID_FILE_ATTRIBUTES;
    });
    const double restartManager = MedianMilliseconds(rounds, [&] {
        found += SystemRestartManager()
                     ->ProgramsHolding(files)
                     .value_or(std::vector<RunningProgram>{})
                     .size();
    });
    const double snapshot =
        MedianMilliseconds(rounds, [&] { found += SnapshotProcesses().size(); });
    const double detection = MedianMilliseconds(rounds, [&] {
        found += FindProgramsInUse(files, self, self, *SystemRestartManager(), SnapshotProcesses)
                     .programs.size();
    });
    std::printf("files: %zu, rounds: %d (%zu found in all)\n", files.size(), rounds, found);
    std::printf("one attribute look per file: %.2f ms\n", attributes);
    std::printf("Restart Manager over every file: %.2f ms\n", restartManager);
    std::printf("process snapshot with image paths: %.2f ms\n", snapshot);
    std::printf("detection as a run does it: %.2f ms (%.2f x the attribute looks)\n", detection,
                detection / attributes);
    return 0;
}
