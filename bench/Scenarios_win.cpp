#include "Scenarios_win.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Driver.h"
#include "builder/CreateIds.h"
#include "installer/mainIds.h"

namespace kolvane::bench {

using namespace kolvane::e2e;
using namespace std::chrono_literals;

namespace {

constexpr char kBuilderWindow[] = "TFormCreating";
constexpr char kBuilderCaption[] = "Kolvane Installer version Beta 2.0";
constexpr char kOurWizard[] = "TFormInstall";
constexpr char kProduct[] = "Bench";
constexpr int kFileNameBox = 0x47C;  // the open dialog's file-name box
constexpr char kNsisUninstaller[] = "Uninstall.exe";
// A user reads the wizard's pages before pressing "Install"; meanwhile the setup checks its
// own file in the background, which a press at once would wait for.
constexpr auto kReadingTime = 2s;

// A path as one argument: quoted, and without a trailing backslash, which would quote the
// closing quote.
std::string Argument(std::string path) {
    if (path.ends_with('\\')) path.pop_back();
    return "\"" + path + "\"";
}

HWND WaitForVisible(DWORD process, const char* windowClass, std::chrono::milliseconds interval) {
    HWND found = nullptr;
    PollUntil(
        [&] {
            found = VisibleWindowOf(process, windowClass);
            return found != nullptr;
        },
        windowClass, interval);
    return found;
}

// A message box of the process other than `previous`, once it shows.
HWND WaitForBox(DWORD process, HWND previous) {
    HWND box = nullptr;
    PollUntil(
        [&] {
            box = VisibleWindowOf(process, "#32770", [&](HWND w) { return w != previous; });
            return box != nullptr;
        },
        "a message box");
    return box;
}

std::string BoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? Text(text) : std::string();
}

void SetChecked(HWND box, bool on) {
    if (IsChecked(box) != on) SendMessageA(box, BM_CLICK, 0, 0);
}

void Close(Process& process, HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (!process.WaitForExit(std::chrono::minutes(5))) throw std::runtime_error("a program does not end");
}

// Times a program from its start until a window of that class for which `shown` holds (when
// given) is visible and has handled everything it was busy with; the peak working set then.
struct Started {
    double seconds;
    double peakMiB;
};
Started TimeStart(Process& process, Clock::time_point begin, const char* windowClass,
                  const std::function<bool(HWND)>& shown = {}) {
    HWND window = nullptr;
    PollUntil(
        [&] {
            window = VisibleWindowOf(process.Id(), windowClass, shown);
            return window != nullptr;
        },
        "the first page", 1ms);
    SyncLong(window);
    return {SecondsSince(begin), PeakMiB(process.Id())};
}

// The NSIS wizard's first page: its dialog with the "Next" button, not the window that
// shows the package check's progress.
bool IsNsisPage(HWND window) {
    HWND next = GetDlgItem(window, IDOK);
    return next && IsWindowVisible(next);
}

}  // namespace

PayloadBench::PayloadBench(Payload payload, std::string limit, std::string icon)
    : payload_(std::move(payload)), limit_(std::move(limit)), icon_(std::move(icon)) {
    names_ = FilesIn(payload_.files);
    if (names_.empty()) throw std::runtime_error("no files in " + payload_.files);
    for (const std::string& name : names_) bytes_ += FileBytes(payload_.files + name);
    work_ = FreshFolder(payload_.name);
}

std::string PayloadBench::FileNames() const {
    std::string quoted;
    for (const std::string& name : names_) quoted += "\"" + name + "\" ";
    return quoted;
}

void PayloadBench::AddFiles(Figures& figures, DWORD builder, HWND window) {
    Click(Control(window, BuilderId::ButInsert));
    HWND dialog = WaitForVisible(builder, "#32770", 10ms);
    HWND nameBox = GetDlgItem(dialog, kFileNameBox);
    // A folder confirmed in the name box opens there; then the names are chosen.
    SetText(nameBox, payload_.files);
    DWORD_PTR ignored;
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)), SMTO_NORMAL, 60000, &ignored);
    SetText(nameBox, FileNames());
    const auto start = Clock::now();
    PressButton(dialog, IDOK);
    PollUntil([&] { return !IsWindow(dialog); }, "the open dialog to close", 1ms);
    const double dialogSeconds = SecondsSince(start);
    SyncLong(window);
    figures.Add("add.dialog", dialogSeconds);
    figures.Add("add.builder", SecondsSince(start) - dialogSeconds);
    std::printf("%s: %zu files added through the open dialog: dialog %.2f s, builder %.2f s (%s)\n",
                payload_.name.c_str(), names_.size(), dialogSeconds, SecondsSince(start) - dialogSeconds,
                Text(Control(window, BuilderId::LabTamanho)).c_str());
}

namespace {

// From the press of "Compile" to its final message, which must be the success.
double TimeCompile(const Process& builder, HWND window) {
    const auto start = Clock::now();
    Click(Control(window, BuilderId::ButCompile));
    HWND box = WaitForBox(builder.Id(), nullptr);
    const double seconds = SecondsSince(start);
    const std::string message = BoxText(box);
    Press({box, "", message});
    if (message != "Software compiled successful!") throw std::runtime_error("compile: " + message);
    return seconds;
}

}  // namespace

void PayloadBench::Compile(Figures& figures, int rounds) {
    builderFolder_ = FreshFolder(payload_.name + "\\builder");
    const std::string out = FreshFolder(payload_.name + "\\out");
    Process builder(CopyProgram(builderFolder_));
    HWND window = builder.WaitForWindow(kBuilderWindow, kBuilderCaption);
    auto field = [&](BuilderId id) { return Control(window, id); };
    SetText(field(BuilderId::EditFolder), out.substr(0, out.size() - 1));
    SetText(field(BuilderId::EditProduct), kProduct);
    SetText(field(BuilderId::EditFormat), "");
    SetText(field(BuilderId::EditIcon), icon_);
    // One link, on the desktop, to the first file.
    SetText(field(BuilderId::EditShortCut), payload_.files + names_.front());
    SetChecked(field(BuilderId::CheckStart), false);
    SetChecked(field(BuilderId::CheckDesktop), true);
    SetChecked(field(BuilderId::CheckQuick), false);
    AddFiles(figures, builder.Id(), window);

    setup_ = out + kProduct + ".exe";
    const std::string concat = out + "concat.bin";
    for (int round = 1; round <= rounds; ++round) {
        const double limit = RunLimit(limit_, "concat " + Argument(concat) + " " + Argument(payload_.files));
        DeleteFileA(concat.c_str());

        const double ours = TimeCompile(builder, window);
        figures.Add("compile.limit", limit);
        figures.Add("compile.ours", ours);
        std::printf("%s compile round %d: copy limit %.2f s, ours %.2f s\n", payload_.name.c_str(), round,
                    limit, ours);
    }
    figures.Add("peak.compile.ours", PeakMiB(builder.Id()));
    figures.Add("size.ours", static_cast<double>(FileBytes(setup_)) - static_cast<double>(bytes_));
    Close(builder, window);
}

void PayloadBench::StartupLoad(Figures& figures, int rounds) {
    const std::string empty = FreshFolder(payload_.name + "\\builder-empty");
    for (int round = 1; round <= rounds; ++round) {
        double seconds[2];
        double compile = 0;
        for (int loads = 0; loads < 2; ++loads) {
            const std::string program = CopyProgram(loads ? builderFolder_ : empty);
            const auto begin = Clock::now();
            Process builder(program);
            seconds[loads] = TimeStart(builder, begin, kBuilderWindow).seconds;
            HWND window = VisibleWindowOf(builder.Id(), kBuilderWindow);
            // The loaded files are cut out of the builder's image before the setup is written.
            if (loads) compile = TimeCompile(builder, window);
            Close(builder, window);
        }
        figures.Add("load.empty", seconds[0]);
        figures.Add("load.project", seconds[1]);
        figures.Add("load.compile", compile);
        std::printf("%s builder start round %d: no project %.2f s, loading the project %.2f s, "
                    "then compiling %.2f s\n",
                    payload_.name.c_str(), round, seconds[0], seconds[1], compile);
    }
}

void PayloadBench::Start(Figures& figures, int rounds, const std::string& other, const std::string& otherName,
                         bool otherIsOurs) {
    CompareStarts(figures, rounds, payload_.name, setup_, other, otherName, otherIsOurs);
}

void CompareStarts(Figures& figures, int rounds, const std::string& label, const std::string& setup,
                   const std::string& other, const std::string& otherName, bool otherIsOurs) {
    for (int round = 1; round <= rounds; ++round) {
        Started started[2];
        for (int which = 0; which < 2; ++which) {
            const bool ours = which == 0 || otherIsOurs;
            const auto begin = Clock::now();
            Process process(which == 0 ? setup : other);
            started[which] = ours ? TimeStart(process, begin, kOurWizard)
                                  : TimeStart(process, begin, "#32770", IsNsisPage);
            // The wizard's close asks nothing on its first page; the peer's would ask.
            if (ours) Close(process, VisibleWindowOf(process.Id(), kOurWizard));
        }
        figures.Add("start.ours", started[0].seconds);
        figures.Add("peak.start.ours", started[0].peakMiB);
        figures.Add("start." + otherName, started[1].seconds);
        // Both starts of a round met the same load on this shared machine.
        figures.Add("start.ratio." + otherName, started[0].seconds / started[1].seconds);
        figures.Add("peak.start." + otherName, started[1].peakMiB);
        std::printf("%s start round %d: ours %.3f s (peak %.1f MiB), %s %.3f s (peak %.1f MiB)\n",
                    label.c_str(), round, started[0].seconds, started[0].peakMiB, otherName.c_str(),
                    started[1].seconds, started[1].peakMiB);
    }
}

namespace {

struct Timed {
    double seconds;
    double peakMiB;
};

// "Next >" up to "Install", then from its press to the final page.
// `beforeInstall` runs right before "Install" is pressed, untimed.
Timed InstallThroughWizard(const std::string& setup, const std::string& destination,
                           const std::function<void()>& beforeInstall) {
    Process process(setup, "/D=" + destination);
    HWND window = process.WaitForWindow(kOurWizard);
    HWND next = Control(window, WizardId::ButNext);
    while (Text(next) != "Install") ClickAndWait(next);
    std::this_thread::sleep_for(kReadingTime);
    HWND finalPage = Control(window, WizardId::Panel6);
    beforeInstall();
    const auto start = Clock::now();
    Click(next);
    PollUntil([&] { return IsWindowVisible(finalPage) != FALSE; }, "the final page");
    const Timed timed{SecondsSince(start), PeakMiB(process.Id())};
    if (VisibleWindowOf(process.Id(), "#32770"))
        throw std::runtime_error("the install showed a message:\n" + process.DescribeWindows());
    SetChecked(Control(window, WizardId::CheckExecute), false);
    Sync(window);
    Click(next);
    if (process.WaitForExit(std::chrono::minutes(5)) != 0u) throw std::runtime_error("the setup failed");
    return timed;
}

// From the confirmation's OK to "Uninstall Successful.".
double UninstallThroughWizard(const std::string& destination) {
    const std::string uninstaller = destination + "Uninstall0.exe";
    Process process(uninstaller);
    HWND window = process.WaitForWindow(kOurWizard);
    Click(Control(window, WizardId::ButNext));
    HWND question = WaitForBox(process.Id(), nullptr);
    const auto start = Clock::now();
    PressButton(question, IDOK);
    HWND done = WaitForBox(process.Id(), question);
    const double seconds = SecondsSince(start);
    const std::string message = BoxText(done);
    Press({done, "", message});
    if (message != "Uninstall Successful.") throw std::runtime_error("uninstall: " + message);
    process.WaitForExit(std::chrono::minutes(1));
    // The uninstaller's own file and its batch file go once it has ended.
    PollUntil([&] { return !FileExists(uninstaller) && !FileExists(destination + "delexec.bat"); },
              "the uninstaller to go", 10ms, 60s);
    return seconds;
}

void ExpectFiles(const std::string& folder, size_t count, const char* who) {
    size_t found = 0;
    for (const std::string& name : FilesIn(folder)) found += name != kNsisUninstaller && name != "Uninstall0.exe";
    if (found != count)
        throw std::runtime_error(std::string(who) + " left " + std::to_string(found) + " files in " + folder);
}

}  // namespace

void PayloadBench::InstallAndUninstall(Figures& figures, int rounds, const std::string& nsis) {
    const std::string limitFolder = FreshFolder(payload_.name + "\\limit-dest");
    const std::string oursFolder = FreshFolder(payload_.name + "\\ours-dest");
    const std::string nsisFolder = FreshFolder(payload_.name + "\\nsis-dest");
    const auto copyLimit = [&] {
        const double seconds = RunLimit(limit_, "copy " + Argument(payload_.files) + " " + Argument(limitFolder));
        ExpectFiles(limitFolder, names_.size(), "the copy");
        return seconds;
    };
    const auto deleteLimit = [&] { return RunLimit(limit_, "delete " + Argument(limitFolder)); };
    // The system of this machine gives memory that was freed back to its host about 2 s later,
    // and touching such memory again costs several times the copy: 512 MiB were written in
    // 0.13 to 0.17 s into memory freed just before, and in 0.76 to 1.07 s after a pause of 3 s.
    // The reading time alone would make our install pay that, and not the copy limit, which
    // came right after our uninstall. So each install, ours and the copy limit's, comes right
    // after the same untimed copy and delete, and writes into memory freed just before, as on
    // a machine that keeps its memory. So does the NSIS install.
    const auto freeFreshMemory = [&] {
        copyLimit();
        deleteLimit();
    };
    for (int round = 1; round <= rounds; ++round) {
        // Each installation goes again before the next one is made, so that no more than one
        // payload's written bytes wait for the disk at a time.
        freeFreshMemory();
        const double copy = copyLimit();
        const double remove = deleteLimit();
        figures.Add("install.limit", copy);
        figures.Add("uninstall.limit", remove);

        const Timed install =
            InstallThroughWizard(setup_, oursFolder.substr(0, oursFolder.size() - 1), freeFreshMemory);
        ExpectFiles(oursFolder, names_.size(), "our install");
        const double uninstall = UninstallThroughWizard(oursFolder);
        ExpectFiles(oursFolder, 0, "our uninstall");
        figures.Add("install.ours", install.seconds);
        figures.Add("peak.install.ours", install.peakMiB);
        figures.Add("uninstall.ours", uninstall);
        std::printf("%s round %d: copy limit %.2f s, ours %.2f s (peak %.1f MiB); delete limit %.3f s, "
                    "ours %.3f s",
                    payload_.name.c_str(), round, copy, install.seconds, install.peakMiB, remove, uninstall);
        if (!nsis.empty()) {
            freeFreshMemory();
            const Ended nsisInstall = RunToEnd(nsis, "/S /D=" + nsisFolder.substr(0, nsisFolder.size() - 1));
            ExpectFiles(nsisFolder, names_.size(), "the NSIS install");
            const Ended nsisUninstall =
                RunToEnd(nsisFolder + kNsisUninstaller, "/S _?=" + nsisFolder.substr(0, nsisFolder.size() - 1));
            ExpectFiles(nsisFolder, 0, "the NSIS uninstall");
            // Run in place, the NSIS uninstaller cannot remove itself.
            DeleteFileA((nsisFolder + kNsisUninstaller).c_str());
            figures.Add("install.nsis", nsisInstall.seconds);
            figures.Add("peak.install.nsis", nsisInstall.peakMiB);
            figures.Add("uninstall.nsis", nsisUninstall.seconds);
            std::printf("; NSIS install %.2f s (peak %.1f MiB), uninstall %.3f s", nsisInstall.seconds,
                        nsisInstall.peakMiB, nsisUninstall.seconds);
        }
        std::printf("\n");
    }
}

}  // namespace kolvane::bench
