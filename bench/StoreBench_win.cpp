// The package store over a large setup file, under wine64, against plain file operations
// in the same run: loading the image (the marker scan) against reading the file once, and
// writing every packaged file into a folder against copying the project's files into one.
// Reports the peak working set, which must stay bounded whatever the package's size.
// Usage: store_bench SETUP_FILE FILES_FOLDER OUTPUT_FOLDER (folders with a trailing backslash)
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "package/ExeMod.h"

using namespace kolvane;

namespace {

constexpr int kRounds = 4;

double PeakMiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
}

template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass over the file through a buffer as large as the store's reads.
void ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    std::unique_ptr<char[]> buffer(new char[PackageImage::kReadChunk]);
    DWORD got = 0;
    while (ReadFile(file, buffer.get(), PackageImage::kReadChunk, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
}

void CopyEveryFile(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "*").c_str(), &found);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA((from + found.cFileName).c_str(), (to + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int ExtractEveryFile(const std::string& folder) {
    int files = 0;
    for (std::string name;; ++files) {
        if (!ExtractSection("YourFileName" + std::to_string(files), name)) return files;
        ExtractSectionToFolder("YourFile" + std::to_string(files), name, folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string setup = argv[1], files = argv[2], out = argv[3];
    double bestRead = 1e9, bestLoad = 1e9, bestCopy = 1e9, bestExtract = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const double read = Seconds([&] { ReadWholeFile(setup); });
        // The scan runs in the background; the first lookup waits for it.
        const double load = Seconds([&] {
            SelfImage.Assign(OpenFileSource(setup));
            FindSection(SelfImage, "none");
        });
        // Whichever writes second may wait for the first one's writes to reach the disk.
        double copy = 0, extract = 0;
        int extracted = 0;
        auto copyFiles = [&] { copy = Seconds([&] { CopyEveryFile(files, out + "copy\\"); }); };
        auto extractFiles = [&] {
            extract = Seconds([&] { extracted = ExtractEveryFile(out + "extract\\"); });
        };
        if (round % 2) {
            extractFiles();
            copyFiles();
        } else {
            copyFiles();
            extractFiles();
        }
        std::printf("round %d: read %.3f s, load %.3f s; copy %.3f s, extract %d files %.3f s\n",
                    round + 1, read, load, copy, extracted, extract);
        bestRead = std::min(bestRead, read);
        bestLoad = std::min(bestLoad, load);
        bestCopy = std::min(bestCopy, copy);
        bestExtract = std::min(bestExtract, extract);
    }
    std::printf("best: load / read = %.2f, extract / copy = %.2f; peak working set %.1f MiB\n",
                bestLoad / bestRead, bestExtract / bestCopy, PeakMiB());
    return 0;
}
