// Compiling a large project through the real builder window against the copy limit: the
// same files concatenated into one file by a plain program, measured in the same run.
// Usage: compile_bench FILES_FOLDER\ CONCAT_EXE ICON_FILE
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Driver.h"
#include "builder/CreateIds.h"

using namespace kolvane;
using namespace kolvane::e2e;

namespace {

// Each round times the copy limit and the compile once; the lowest of the rounds is what gets
// reported, not a median.
constexpr int kRounds = 3;
// One bound for both waits: the concatenating program's exit and the builder's message box after a
// compile.
constexpr auto kLongWait = std::chrono::minutes(5);

// Lists the plain files of a folder that ends in a backslash, as "*" is appended directly;
// subfolders are skipped, and the names are sorted so the dialog gets them in name order.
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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string files = argv[1], concat = argv[2], icon = argv[3];
    // FreshFolder's paths end in a backslash, which is cut off before the output folder is typed
    // into the builder.
    const std::string folder = FreshFolder("compile-bench");
    const std::string out = FreshFolder("compile-bench\\out");

    Process builder(CopyProgram(folder));
    HWND window = builder.WaitForWindow("TFormCreating", "Kolvane Installer version Beta 2.0");
    SetText(Control(window, BuilderId::EditFolder), out.substr(0, out.size() - 1));
    SetText(Control(window, BuilderId::EditFormat), "");
    SetText(Control(window, BuilderId::EditIcon), icon);
    std::string quoted;
    const std::vector<std::string> names = FilesIn(files);
    // Builds the multi-name text for the open dialog, each name quoted and followed by a space,
    // e.g. "a.bin" "b.bin" .
    for (const std::string& name : names) quoted += "\"" + name + "\" ";
    Click(Control(window, BuilderId::ButInsert));
    ChooseFiles(builder, files, quoted);
    std::printf("project: %zu files, %s\n", names.size(), Text(Control(window, BuilderId::LabTamanho)).c_str());

    // Starts far above any real time so the first round's figures replace it.
    double bestCopy = 1e9, bestCompile = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The folder without its last backslash, which would quote the closing quote.
        Process copy(concat, "\"" + out + "concat.bin\" \"" + files.substr(0, files.size() - 1) + "\"");
        // Any nonzero exit of the concatenation ends the bench with 1 before a compile is timed.
        if (copy.WaitForExit(kLongWait) != 0u) return 1;
        const double copySeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        Click(Control(window, BuilderId::ButCompile));
        // The compile counts as done when the builder shows a message box; its text is printed
        // with the round's times.
        MessageBoxSeen done = WaitForMessageBox(builder, kLongWait);
        const double compileSeconds = Seconds(start);
        Press(done);
        std::printf("round %d: copy %.2f s, compile %.2f s (%s)\n", round + 1, copySeconds,
                    compileSeconds, done.text.c_str());
        bestCopy = std::min(bestCopy, copySeconds);
        bestCompile = std::min(bestCompile, compileSeconds);
    }
    std::printf("best: copy %.2f s, compile %.2f s, compile / copy = %.2f\n", bestCopy, bestCompile,
                bestCompile / bestCopy);
    // Posted, not sent: the bench exits without waiting for the builder to close.
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}
