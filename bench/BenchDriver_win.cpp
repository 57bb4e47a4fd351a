// Whole runs of the real program under wine64, measured from outside in one run, side by side
// with the copy limit (bench/FileLimit_win.cpp) and, for the table, an NSIS setup.
// Usage (folders with a trailing backslash):
//   bench_driver compile FILES LIMIT ICON   compiling through the builder window
//   bench_driver start FILES LIMIT ICON     a setup of FILES against one with no files
//   bench_driver install FILES LIMIT ICON   installing and uninstalling through the wizard
//   bench_driver builder FILES LIMIT ICON   the builder's file list: adding FILES through the
//                                           open dialog, and a start that loads them
//   bench_driver table TABLE_FILE LIMIT ICON {NAME FILES NSIS_SETUP MAKENSIS_SECONDS
//   MAKENSIS_PEAK_MIB}...
//                                           every row against NSIS: Markdown tables, printed
//                                           and written to TABLE_FILE
//   bench_driver silent SETUP FOLDER ROUNDS    installs SETUP with "/S /D=FOLDER" into a fresh
//                                           FOLDER each round: median seconds from start to
//                                           end, and the highest peak working set in MiB
//   bench_driver upgrade EARLIER LATER FOLDER FILES LIMIT ROUNDS
//                                           installs EARLIER with "/S /D=FOLDER", then times
//                                           LATER with "/S" over it, against the copy limit of
//                                           FILES (LATER's files): medians and their ratio
//   bench_driver starts SETUP EMPTY_SETUP     starts SETUP to its first page against starting
//                                           EMPTY_SETUP, in turns: median seconds of each,
//                                           median of the rounds' ratios, highest peak in MiB
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Scenarios_win.h"
#include "SetupMaker.h"
#include "support/RemoveTree_win.h"

using namespace kolvane;
using namespace kolvane::bench;

namespace {

constexpr int kRounds = 5;
constexpr int kStartRounds = 9;  // starts are short, and the noise large beside them

void PrintRatio(const Figures& figures, const char* what, const std::string& a, const std::string& b,
                const char* target) {
    std::printf("%s: %s %.3f s, %s %.3f s, ratio %.2f (target: %s)\n", what, a.c_str(), figures.Median(a),
                b.c_str(), figures.Median(b), figures.Median(a) / figures.Median(b), target);
}

int CompileMode(PayloadBench& bench) {
    Figures figures;
    bench.Compile(figures, kRounds);
    PrintRatio(figures, "compile (median)", "compile.ours", "compile.limit", "1.2 at most");
    std::printf("builder peak working set %.1f MiB\n", figures.Max("peak.compile.ours"));
    return 0;
}

int StartMode(PayloadBench& bench) {
    Figures figures;
    bench.Compile(figures, 1);
    const std::string empty = e2e::MakeSetup("start-empty", e2e::Project{}).path;
    bench.Start(figures, kStartRounds, empty, "empty", true);
    PrintRatio(figures, "setup start to its first page (median)", "start.ours", "start.empty", "1.5 at most");
    std::printf("median of the rounds' ratios %.2f; best starts: %.3f s and %.3f s, ratio %.2f\n",
                figures.Median("start.ratio.empty"), figures.Min("start.ours"), figures.Min("start.empty"),
                figures.Min("start.ours") / figures.Min("start.empty"));
    std::printf("peak working set at the first page: %.1f MiB with the payload, %.1f MiB without\n",
                figures.Max("peak.start.ours"), figures.Max("peak.start.empty"));
    return 0;
}

int InstallMode(PayloadBench& bench) {
    Figures figures;
    bench.Compile(figures, 1);
    bench.InstallAndUninstall(figures, kRounds, "");
    PrintRatio(figures, "install, Install to the final page (median)", "install.ours", "install.limit",
               "1.2 at most");
    std::printf("setup's peak working set: %.1f MiB (target: below 128 MiB)\n", figures.Max("peak.install.ours"));
    PrintRatio(figures, "uninstall, OK to \"Uninstall Successful.\" (median)", "uninstall.ours",
               "uninstall.limit", "1.5 at most");
    return 0;
}

int BuilderMode(PayloadBench& bench) {
    Figures figures;
    bench.Compile(figures, 1);
    bench.StartupLoad(figures, kRounds);
    std::printf("adding every file through the open dialog: dialog %.2f s, builder %.2f s\n",
                figures.Median("add.dialog"), figures.Median("add.builder"));
    PrintRatio(figures, "builder start (median)", "load.project", "load.empty", "responsive");
    PrintRatio(figures, "compiling the loaded project (median)", "load.compile", "compile.ours",
               "as after adding the files");
    return 0;
}

struct TableRow {
    const char* label;
    const char* row;  // figures "<row>.ours", "<row>.nsis", "<row>.limit"
    const char* unit;
};

std::string Cell(const Figures& figures, const std::string& name, const char* unit) {
    if (!figures.Has(name)) return "–";
    char text[64];
    const double value = name.starts_with("peak.") ? figures.Max(name) : figures.Median(name);
    if (std::string(unit) == "KiB")
        std::snprintf(text, sizeof text, "%.0f KiB", value / 1024);
    else
        std::snprintf(text, sizeof text, unit[0] == 's' ? "%.2f %s" : "%.0f %s", value, unit);
    return text;
}

std::string RatioCell(const Figures& figures, const std::string& a, const std::string& b) {
    if (!figures.Has(a) || !figures.Has(b)) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", figures.Median(a) / figures.Median(b));
    return text;
}

void PrintTables(std::FILE* out, const std::vector<std::pair<PayloadBench*, Figures>>& payloads) {
    const TableRow rows[] = {{"compile", "compile", "s"},
                             {"setup start, to the first page", "start", "s"},
                             {"install", "install", "s"},
                             {"uninstall", "uninstall", "s"},
                             {"setup size overhead", "size", "KiB"},
                             {"peak memory, compile", "peak.compile", "MiB"},
                             {"peak memory, install", "peak.install", "MiB"}};
    std::fprintf(out,
                 "| payload | row | ours | NSIS | copy limit | ours / limit | NSIS / limit | ours "
                 "/ NSIS |\n");
    std::fprintf(out, "|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& [bench, figures] : payloads) {
        for (const TableRow& row : rows) {
            const std::string ours = std::string(row.row) + ".ours", nsis = std::string(row.row) + ".nsis",
                              limit = std::string(row.row) + ".limit";
            std::fprintf(
                out, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", bench->Name().c_str(),
                row.label, Cell(figures, ours, row.unit).c_str(),
                Cell(figures, nsis, row.unit).c_str(), Cell(figures, limit, row.unit).c_str(),
                RatioCell(figures, ours, limit).c_str(), RatioCell(figures, nsis, limit).c_str(),
                RatioCell(figures, ours, nsis).c_str());
        }
    }
    std::fprintf(out, "\nThe builder's file list (ours only):\n\n");
    std::fprintf(
        out,
        "| payload | adding every file through the open dialog: dialog | then the builder | "
        "builder start loading the project | then compiling it | builder start without one |\n");
    std::fprintf(out, "|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [bench, figures] : payloads)
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", bench->Name().c_str(),
                     Cell(figures, "add.dialog", "s").c_str(),
                     Cell(figures, "add.builder", "s").c_str(),
                     Cell(figures, "load.project", "s").c_str(),
                     Cell(figures, "load.compile", "s").c_str(),
                     Cell(figures, "load.empty", "s").c_str());
}

int SilentMode(const std::string& setup, const std::string& folder, int rounds) {
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        testing_support::RemoveTree(folder);
        const Ended run = RunToEnd(setup, "/S /D=" + folder);
        if (run.exitCode != 0) throw std::runtime_error(setup + " ended with " + std::to_string(run.exitCode));
        figures.Add("seconds", run.seconds);
        figures.Add("peak", run.peakMiB);
    }
    testing_support::RemoveTree(folder);
    std::printf("%.3f %.1f\n", figures.Median("seconds"), figures.Max("peak"));
    return 0;
}

int UpgradeMode(const std::string& earlier, const std::string& later, const std::string& folder,
                const std::string& files, const std::string& limit, int rounds) {
    const std::string limitFolder = folder + "limit\\";
    const std::string destination = folder + "dest";
    const auto copyLimit = [&] {
        testing_support::RemoveTree(limitFolder);
        CreateDirectoryA(limitFolder.c_str(), nullptr);
        return RunLimit(limit, "copy \"" + files.substr(0, files.size() - 1) + "\" \"" +
                                   limitFolder.substr(0, limitFolder.size() - 1) + "\"");
    };
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        testing_support::RemoveTree(destination);
        const Ended installed = RunToEnd(earlier, "/S /D=" + destination);
        if (installed.exitCode != 0) throw std::runtime_error(earlier + " ended with " + std::to_string(installed.exitCode));
        // Both write into memory freed just before (see PayloadBench::InstallAndUninstall).
        copyLimit();
        const double copy = copyLimit();
        figures.Add("limit", copy);
        copyLimit();
        const Ended upgraded = RunToEnd(later, "/S");
        if (upgraded.exitCode != 0) throw std::runtime_error(later + " ended with " + std::to_string(upgraded.exitCode));
        figures.Add("upgrade", upgraded.seconds);
        std::printf("round %d: copy limit %.3f s, upgrade %.3f s\n", round + 1, copy, upgraded.seconds);
    }
    // The installation stays, for the look for it that the script measures next.
    testing_support::RemoveTree(limitFolder);
    std::printf("upgrade over the earlier version: %.3f s, copy limit %.3f s: %.2f (target: 1.3 at most)\n",
                figures.Median("upgrade"), figures.Median("limit"),
                figures.Median("upgrade") / figures.Median("limit"));
    return 0;
}

int StartsMode(const std::string& setup, const std::string& empty) {
    Figures figures;
    CompareStarts(figures, kStartRounds, "setup", setup, empty, "empty", true);
    std::printf("%.3f %.3f %.2f %.1f\n", figures.Median("start.ours"),
                figures.Median("start.empty"), figures.Median("start.ratio.empty"),
                figures.Max("peak.start.ours"));
    return 0;
}

int TableMode(int argc, char** argv) {
    const std::string tableFile = argv[2], limit = argv[3], icon = argv[4];
    std::vector<std::pair<PayloadBench*, Figures>> payloads;
    std::vector<std::unique_ptr<PayloadBench>> benches;
    for (int i = 5; i + 5 <= argc; i += 5) {
        const std::string nsis = argv[i + 2];
        benches.push_back(std::make_unique<PayloadBench>(Payload{argv[i], argv[i + 1]}, limit, icon));
        PayloadBench& bench = *benches.back();
        Figures figures;
        figures.Add("compile.nsis", std::stod(argv[i + 3]));
        figures.Add("peak.compile.nsis", std::stod(argv[i + 4]));
        figures.Add("size.nsis", static_cast<double>(FileBytes(nsis)) - static_cast<double>(bench.PayloadBytes()));
        bench.Compile(figures, kRounds);
        bench.StartupLoad(figures, kRounds);
        bench.Start(figures, kStartRounds, nsis, "nsis", false);
        bench.InstallAndUninstall(figures, kRounds, nsis);
        payloads.emplace_back(&bench, std::move(figures));
    }
    std::printf("\n");
    PrintTables(stdout, payloads);
    std::FILE* out = std::fopen(tableFile.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + tableFile);
    PrintTables(out, payloads);
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "table" && argc >= 10) return TableMode(argc, argv);
        if (mode == "silent" && argc == 5) return SilentMode(argv[2], argv[3], std::stoi(argv[4]));
        if (mode == "starts" && argc == 4) return StartsMode(argv[2], argv[3]);
        if (mode == "upgrade" && argc == 8)
            return UpgradeMode(argv[2], argv[3], argv[4], argv[5], argv[6], std::stoi(argv[7]));
        if (argc != 5) {
            std::fprintf(stderr, "usage: see bench/BenchDriver_win.cpp\n");
            return 2;
        }
        PayloadBench bench(Payload{mode, argv[2]}, argv[3], argv[4]);
        if (mode == "compile") return CompileMode(bench);
        if (mode == "start") return StartMode(bench);
        if (mode == "install") return InstallMode(bench);
        if (mode == "builder") return BuilderMode(bench);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_driver: %s\n", error.what());
        return 1;
    }
}
