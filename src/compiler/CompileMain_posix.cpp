// kolvane-compile: writes a project's setup executable on Linux, without Windows and
// without a window, byte for byte as the builder's "Compile" writes it.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "compiler/Compiler_posix.h"
#include "compiler/HostPaths.h"
#include "compiler/PayloadPacker.h"
#include "compiler/PosixFiles_posix.h"
#include "compiler/Version.h"

namespace kolvane {
namespace {

constexpr char kName[] = "kolvane-compile";
constexpr char kProgramBeside[] = "kolvane-installer.exe";
// Smaller projects are written before a progress line would be worth reading.
constexpr uint64_t kProgressFrom = uint64_t{16} << 20;
constexpr int kRefused = 1;
constexpr int kUsageError = 2;

constexpr char kUsage[] =
    "usage: kolvane-compile PROJECT.txt [--stub PROGRAM.exe] [-o SETUP.exe] "
    "[--drive X=FOLDER]... [--new-guid] [--compress [--level N]] [--code-page N] "
    "[--uninstaller-out FILE | --uninstaller-signature SIGNED.exe] "
    "[--winget-manifest DIR --installer-url URL]";

constexpr char kHelp[] =
    R"(Writes the setup executable that the builder's "Compile" writes for the project
script PROJECT.txt, byte for byte: the program file marked as a setup, with the
project's icon, and behind it the pictures, the license, the project's files and
the script. The same project and files give the same setup on every run.

Options:
  --stub PROGRAM.exe  the program file the setup is made of, the win32 or the
                      win64 build; by default kolvane-installer.exe beside this tool
  -o SETUP.exe        where the setup goes; by default the script's "Folder="
                      and "Product=" name it, as in the builder
  --drive X=FOLDER    the folder that drive X: stands for in the script's paths;
                      may be given for several drives (a script written under
                      Wine names this machine's files on drive Z:, --drive Z=/)
  --new-guid          when "GUID=" is empty, first write a new GUID into the
                      script, which keeps it from then on; without it an empty
                      "GUID=" is refused
  --compress          the project's files travel compressed, together as one
                      stream: a smaller setup, which every setup reads; without it
                      the setup is the builder's, byte for byte
  --level N           how hard --compress works, from 1 (fastest) to 22
                      (smallest); 19 by default
  --code-page N       the Windows code page an older script was written in, one
                      that is no UTF-8; 1252 (Western) by default. Scripts in
                      UTF-8, which the builder writes, are read as they are
  --uninstaller-out FILE
                      write only the uninstaller that the setup writes when it
                      installs, byte for byte, to be signed
  --uninstaller-signature SIGNED.exe
                      that uninstaller after Authenticode signing: the setup
                      carries its signature and writes the uninstaller signed
  --winget-manifest DIR
                      also write the setup's three manifests for winget's
                      community repository into DIR
  --installer-url URL where users download the setup, for the manifests
  --help, --version

Paths in the script that name no drive are read with "/" for "\" and, when
relative, from the script's folder. The script must read as the builder writes
it, every line in its place. Nothing is written when anything is wrong: each
refusal is one line here, with exit status 1; usage errors give status 2.

Example:
  kolvane-compile Demo.txt --drive C=/builds/demo --stub kolvane-installer.exe -o out/DemoSetup.exe
)";

// The level of --compress when none is given: the strongest that still compiles a large
// project within the time a peer's solid compression takes, and brings the setup near the
// peer's size (bench/RESULTS.md).
constexpr int kDefaultPackLevel = 19;

std::optional<int> ParseLevel(const std::string& text) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int level = std::stoi(text);
    if (level < kFastestPackLevel || level > kStrongestPackLevel) return std::nullopt;
    return level;
}

// A code page as Windows numbers them, such as 1250 or 932.
std::optional<unsigned> ParseCodePage(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int page = std::stoi(text);
    if (page == 0) return std::nullopt;
    return static_cast<unsigned>(page);
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s\n", kName, problem.c_str(), kUsage);
    return kUsageError;
}

// The program file installed beside this tool.
std::string ProgramBeside() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return kProgramBeside;
    const std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1) + kProgramBeside;
}

// A line that counts up on a terminal, redrawn at each hundredth of the total.
class ProgressLine {
  public:
    ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}
    void Show(uint64_t written, uint64_t total) {
        if (!shown_ || total < kProgressFrom) return;
        const uint64_t step = written * 100 / total;
        if (started_ && step == step_) return;
        started_ = true;
        step_ = step;
        std::fprintf(stderr, "\r%s: %.1f of %.1f MiB", kName, Mebibytes(written), Mebibytes(total));
        if (written == total) End();
    }
    // Ends the line, so that a message can follow.
    void End() {
        if (started_) std::fputc('\n', stderr);
        started_ = false;
        shown_ = false;
    }

  private:
    static double Mebibytes(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }
    bool shown_;
    bool started_ = false;
    uint64_t step_ = 0;
};

int Main(int argc, char** argv) {
    CompileOptions options;
    std::optional<std::string> script;
    std::optional<std::string> stub;
    bool compress = false;
    std::optional<int> level;
    std::optional<std::string> installerUrl;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view option) -> std::optional<std::string> {
            if (arg == option) {
                if (i + 1 >= argc) return std::nullopt;
                return argv[++i];
            }
            return std::string(arg.substr(option.size() + 1));
        };
        auto is = [&](std::string_view option) {
            return arg == option || arg.starts_with(std::string(option) + "=");
        };
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n\n%s", kUsage, kHelp);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s (Kolvane Installer) %s\n", kName, kVersion);
            return 0;
        }
        if (arg == "--new-guid") {
            options.newGuid = true;
        } else if (arg == "--compress") {
            compress = true;
        } else if (is("--level")) {
            const std::optional<std::string> text = value("--level");
            level = text ? ParseLevel(*text) : std::nullopt;
            if (!level)
                return Usage("--level needs a number from " + std::to_string(kFastestPackLevel) +
                             " to " + std::to_string(kStrongestPackLevel));
        } else if (is("--code-page")) {
            const std::optional<std::string> text = value("--code-page");
            const std::optional<unsigned> page = text ? ParseCodePage(*text) : std::nullopt;
            if (!page) return Usage("--code-page needs the number of a code page, such as 1250");
            options.codePage = *page;
        } else if (is("--stub")) {
            if (!(stub = value("--stub"))) return Usage("--stub needs a program file");
        } else if (arg == "-o" || is("--output")) {
            if (!(options.output = value(arg == "-o" ? "-o" : "--output")))
                return Usage(std::string(arg) + " needs a file");
        } else if (is("--drive")) {
            const std::optional<std::string> drive = value("--drive");
            const auto parsed = drive ? HostPaths::ParseDrive(*drive) : std::nullopt;
            if (!parsed)
                return Usage(
                    "--drive needs a letter, \"=\" and a folder, such as --drive C=/builds/demo");
            options.drives[parsed->first] = parsed->second;
        } else if (is("--uninstaller-out")) {
            if (!(options.uninstallerOut = value("--uninstaller-out")))
                return Usage("--uninstaller-out needs a file");
        } else if (is("--uninstaller-signature")) {
            if (!(options.signedUninstaller = value("--uninstaller-signature")))
                return Usage("--uninstaller-signature needs the signed uninstaller");
        } else if (is("--winget-manifest")) {
            if (!(options.wingetFolder = value("--winget-manifest")))
                return Usage("--winget-manifest needs a folder");
        } else if (is("--installer-url")) {
            const std::optional<std::string> url = value("--installer-url");
            if (!url) return Usage("--installer-url needs an address");
            installerUrl = *url;
        } else if (arg.starts_with('-') && arg.size() > 1) {
            return Usage("unknown option " + std::string(arg));
        } else if (script) {
            return Usage("one project script at a time");
        } else {
            script = std::string(arg);
        }
    }
    if (!script) return Usage("no project script given");
    if (level && !compress) return Usage("--level goes with --compress");
    if (options.uninstallerOut &&
        (options.output || options.signedUninstaller || options.wingetFolder))
        return Usage(
            "--uninstaller-out writes only the uninstaller: no -o, --uninstaller-signature "
            "or --winget-manifest with it");
    if (options.wingetFolder.has_value() != installerUrl.has_value())
        return Usage("--winget-manifest and --installer-url go together");
    options.installerUrl = installerUrl.value_or("");
    if (compress) options.packLevel = level.value_or(kDefaultPackLevel);
    options.script = *script;
    options.program = stub ? *stub : ProgramBeside();

    ProgressLine progress;
    CompileReport report;
    report.warning = [&](const std::string& line) {
        progress.End();
        std::fprintf(stderr, "%s: warning: %s\n", kName, line.c_str());
    };
    report.progress = [&](uint64_t written, uint64_t total) { progress.Show(written, total); };
    RemovePendingFileOnSignals();
    try {
        CompileSetup(options, report);
        return 0;
    } catch (const std::exception& error) {
        progress.End();
        std::fprintf(stderr, "%s: %s\n", kName, error.what());
        return kRefused;
    }
}

}  // namespace
}  // namespace kolvane

int main(int argc, char** argv) {
    return kolvane::Main(argc, argv);
}
