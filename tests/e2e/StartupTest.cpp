// What a copy of the program does before its windows exist: running from a read-only
// medium through a copy on the Windows drive, and the exchange in which a temporary copy
// puts its own image in place of another program file and restarts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "support/RemoveTree_win.h"

namespace kolvane::e2e {
namespace {

constexpr char kBuilderClass[] = "TFormCreating";
// Bytes behind the image tell a replaced program file from the one it replaced.
constexpr char kNewImageTail[] = "-- a newer image of the program --";

// A write time no program writing the file now would give it.
constexpr uint64_t kLongAgo = 125000000000000000;  // in 1997

void SetWriteTime(const std::string& path, uint64_t time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const FILETIME when{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when)) << path;
    CloseHandle(file);
}

uint64_t WriteTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Lower(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Compares whole program files without printing them when they differ.
bool Holds(const std::string& path, const std::string& bytes) {
    return ReadFileBytes(path) == bytes;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void CloseBuilder(Process& program, HWND builder) {
    PostMessageA(builder, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// A program started by another one: its builder window shows, it runs from `path`, and it
// is closed again. Call it once every process the test started itself has ended.
void ExpectBuilderStartedFrom(const std::string& path) {
    HWND builder = WaitForAnyWindow(kBuilderClass);
    Process started(ProcessOf(builder));
    EXPECT_EQ(Lower(started.ExecutablePath()), Lower(path));
    CloseBuilder(started, builder);
}

// Whether a builder window shows within a second, as one that a start began would.
bool AnyBuilderShows() {
    try {
        WaitForAnyWindow(kBuilderClass, std::chrono::seconds(1));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// A link made where Linux names it, as the driver cannot make one under Wine, and removed
// again however the test goes.
class LinuxLink {
  public:
    LinuxLink(std::string link, const std::string& target) : link_(std::move(link)) {
        const auto [status, errors] =
            Run("ln -s " + ShellQuoted(UnixPath(target)) + " " + ShellQuoted(link_));
        EXPECT_EQ(status, "0") << errors;
    }
    ~LinuxLink() { Run("rm -f " + ShellQuoted(link_)); }
    LinuxLink(const LinuxLink&) = delete;
    LinuxLink& operator=(const LinuxLink&) = delete;

  private:
    // In a folder of its own, emptied each time: the shell leaves its files there.
    static std::pair<std::string, std::string> Run(const std::string& command) {
        return RunLinux(FreshFolder("startup-medium-shell"), command);
    }

    std::string link_;
};

// The program file, mode 0444, on a read-only mount that the test run shows as a drive,
// and the folder on drive C that its copy goes to: removed before and after each test.
class ReadOnlyMedium : public testing::Test {
protected:
    void SetUp() override {
        const char* drive = std::getenv("KOLVANE_MEDIUM_DRIVE");
        const char* file = std::getenv("KOLVANE_MEDIUM_FILE");
        if (!drive || !file)
            GTEST_SKIP() << "KOLVANE_MEDIUM_DRIVE and KOLVANE_MEDIUM_FILE are not set";
        program_ = std::string(drive) + ":\\" + file;
        if (!FileExists(program_)) GTEST_SKIP() << "no read-only medium: mounting it takes root";
        name_ = file;
        copyFolder_ = std::string("C:\\") + file;
        copy_ = copyFolder_ + "\\" + file;
        testing_support::RemoveTree(copyFolder_);
    }
    void TearDown() override {
        if (copyFolder_.empty()) return;
        // A copy that a failed test did not get to close would keep its folder.
        EndProcessesRunning(copy_);
        testing_support::RemoveTree(copyFolder_);
    }

    std::string program_, name_, copyFolder_, copy_;
};

// The copy it runs from holds this program's image: the first start writes it, a later
// start uses it as it is, and another program found in its place (anyone may make the
// folder in the drive's root) is replaced before anything starts.
TEST_F(ReadOnlyMedium, RunsFromACopyThatHoldsItsOwnImage) {
    const std::string image = ReadFileBytes(program_);
    ASSERT_TRUE(IsReadOnly(program_));
    struct Case {
        const char* found;
        std::optional<std::string> bytes;
    };
    for (const Case& c : {Case{"no copy", std::nullopt}, Case{"this image", image},
                          Case{"another program", image + kNewImageTail}}) {
        SCOPED_TRACE(c.found);
        testing_support::RemoveTree(copyFolder_);
        if (c.bytes) {
            CreateDirectoryA(copyFolder_.c_str(), nullptr);
            WriteFileBytes(copy_, *c.bytes);
            SetWriteTime(copy_, kLongAgo);
        }
        Process start(program_);
        EXPECT_EQ(start.WaitForExit(), 0u);
        ExpectBuilderStartedFrom(copy_);
        EXPECT_TRUE(Holds(copy_, image));
        EXPECT_EQ(WriteTimeOf(copy_) == kLongAgo, c.bytes == image) << "rewritten or not";
    }
    EXPECT_TRUE(Holds(program_, image));
}

// A copy that cannot be made this program's starts nothing: the run says so, in its log
// when unattended, ends with exit code 2 and leaves what it found as it was.
TEST_F(ReadOnlyMedium, ACopyThatCannotBeReplacedStartsNothing) {
    const std::string planted = ReadFileBytes(program_) + kNewImageTail;
    const std::string log = FreshFolder("startup-medium-refused") + "start.log";
    // The folder as Linux names it.
    const char* prefix = std::getenv("WINEPREFIX");
    ASSERT_NE(prefix, nullptr);
    const std::string folderLink = std::string(prefix) + "/drive_c/" + name_;
    enum class Found { CopyInUse, FileForFolder, LinkForFolder };
    struct Case {
        const char* what;
        Found found;
        bool silent;
    };
    for (const Case& c : {Case{"copy in use", Found::CopyInUse, false},
                          Case{"copy in use, unattended", Found::CopyInUse, true},
                          Case{"a file for the folder", Found::FileForFolder, false},
                          Case{"a link for the folder", Found::LinkForFolder, false}}) {
        SCOPED_TRACE(c.what);
        testing_support::RemoveTree(copyFolder_);
        const std::string linked = FreshFolder("startup-medium-linked");
        if (c.found == Found::CopyInUse) CreateDirectoryA(copyFolder_.c_str(), nullptr);
        std::optional<LinuxLink> link;
        if (c.found == Found::LinkForFolder) link.emplace(folderLink, linked);
        const std::string occupied = c.found == Found::FileForFolder ? copyFolder_ : copy_;
        WriteFileBytes(occupied, planted);
        SetWriteTime(occupied, kLongAgo);
        // In use as a running program is: readable by others, neither writable nor deletable.
        const HANDLE held =
            c.found == Found::CopyInUse
                ? CreateFileA(occupied.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
        Process start(program_, c.silent ? "/S /LOG=" + log : "");
        if (c.silent) {
            EXPECT_EQ(RunUnseen(start), 2u);
            EXPECT_NE(Lower(ReadFileBytes(log)).find(Lower(copy_)), std::string::npos);
        } else {
            const MessageBoxSeen box = WaitForMessageBox(start);
            EXPECT_NE(Lower(box.text).find(Lower(copy_)), std::string::npos) << box.text;
            Press(box);
            EXPECT_EQ(start.WaitForExit(), 2u);
        }
        EXPECT_FALSE(AnyBuilderShows());
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_TRUE(Holds(occupied, planted));
        EXPECT_EQ(WriteTimeOf(occupied), kLongAgo);
        if (c.found != Found::FileForFolder) {
            EXPECT_EQ(FilesIn(copyFolder_ + "\\"), std::vector<std::string>{name_});
        }
        DeleteFileA(copyFolder_.c_str());
    }
}

// A file whose read-only attribute cannot be cleared never becomes deletable: the
// temporary copy reports the file it cannot write and ends, instead of waiting for good.
TEST_F(ReadOnlyMedium, TemporaryCopyReportsATargetItCannotReplace) {
    const std::string image = ReadFileBytes(program_);
    const std::string temporary =
        CopyProgram(FreshFolder("startup-medium-target"), 'P', "temp0a0.exe");
    Process process(temporary, Quoted(program_));
    MessageBoxSeen box = WaitForMessageBox(process);
    EXPECT_NE(Lower(box.text).find(Lower(program_)), std::string::npos) << box.text;
    Press(box);
    EXPECT_EQ(process.WaitForExit(), 1u);
    EXPECT_TRUE(Holds(program_, image));
}

// A setup on the medium, put there through the folder the mount shows, and the copy that
// it runs from; both gone again when the test ends.
struct SetupOnMedium {
    SetupOnMedium(const std::string& medium, const std::string& setup)
        : onMedium(medium + ":\\" + kName), copyFolder(std::string("C:\\") + kName) {
        std::string root =
            std::string("Z:") + std::getenv("KOLVANE_MEDIUM_ROOT") + "/source/" + kName;
        for (char& c : root) c = c == '/' ? '\\' : c;
        source = root;
        testing_support::RemoveTree(copyFolder);
        WriteFileBytes(source, ReadFileBytes(setup));
        // Wine takes the read-only attribute from the mode bits, which this sets.
        SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    ~SetupOnMedium() {
        EndProcessesRunning(copyFolder + "\\" + kName);
        testing_support::RemoveTree(copyFolder);
        SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(source.c_str());
    }
    static constexpr char kName[] = "kolvane-medium-setup.exe";
    std::string onMedium, copyFolder, source;
};

// Unattended from the medium: the copy it runs from gets the same switches, with the log
// where the setup was started, and the setup ends with the copy's exit code.
TEST_F(ReadOnlyMedium, AnUnattendedSetupRunsItsCopyWithItsSwitchesAndEndsWithItsResult) {
    if (!std::getenv("KOLVANE_MEDIUM_ROOT")) GTEST_SKIP() << "KOLVANE_MEDIUM_ROOT is not set";
    Project project;
    project.files = {{"a.txt", "a"}, {"b.txt", "b"}};
    project.startMenu = project.desktop = false;
    const SetupOnMedium setup(program_.substr(0, 1), MakeSetup("medium-setup", project).path);
    ASSERT_TRUE(IsReadOnly(setup.onMedium));
    const std::string start = FreshFolder("medium-setup\\start");
    const std::string dest = OnSecondDrive(FreshFolder("medium-setup\\dest"));
    DeleteRegistryKey(
        HKEY_LOCAL_MACHINE,
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid);
    const MachineState before = ReadMachineState(dest);

    Process refused(setup.onMedium, "/S /LOG=setup.log /D=apps", start);
    EXPECT_EQ(RunUnseen(refused), 7u);
    const std::string logged = ReadFileBytes(start + "setup.log");
    EXPECT_NE(logged.find("\"apps\" given with /D= is not a full path"), std::string::npos)
        << logged;
    Process installs(setup.onMedium, "/S /D=" + dest, start);
    EXPECT_EQ(RunUnseen(installs), 0u);
    EXPECT_EQ(ReadFileBytes(dest + "b.txt"), "b");
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
}

TEST(Startup, ReadOnlyFileOnWritableStorageIsMadeWritableAndRuns) {
    const std::string name = "kolvane-readonly.exe";
    const std::string program = CopyProgram(FreshFolder("startup-readonly"), 'P', name);
    testing_support::RemoveTree("C:\\" + name);
    SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(IsReadOnly(program));

    Process process(program);
    HWND builder = process.WaitForWindow(kBuilderClass);
    EXPECT_FALSE(IsReadOnly(program));
    EXPECT_FALSE(FileExists("C:\\" + name));
    CloseBuilder(process, builder);
}

// The temporary copy is recognised by its name in any letter case. When the target still
// runs, the copy waits for it to end before it replaces the file. A target outside the
// code page is the file named, not a look-alike.
TEST(Startup, TemporaryCopyReplacesTheTargetWhichThenDeletesTheCopy) {
    struct Case {
        const char* temporaryName;
        bool targetRunning;
        const char* folderName;
    };
    for (const Case& c : {Case{"temp0a0.exe", true, "startup-exchange"},
                          Case{"Temp0A0.Exe", false, "startup-exchange \u0141\u00F3d\u017A"}}) {
        SCOPED_TRACE(c.temporaryName);
        const std::string folder = FreshFolder(c.folderName);
        const std::string target = CopyProgram(folder, 'P', "target.exe");
        const std::string original = ReadFileBytes(target);
        const std::string image = original + kNewImageTail;
        const std::string temporaryPath = folder + c.temporaryName;
        WriteFileBytes(temporaryPath, image);

        std::optional<Process> running;
        HWND runningBuilder = nullptr;
        if (c.targetRunning) {
            running.emplace(target);
            runningBuilder = running->WaitForWindow(kBuilderClass);
        }
        Process temporary(temporaryPath, Quoted(target));
        if (c.targetRunning) {
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(temporary.Running());
            EXPECT_TRUE(Holds(target, original));
            CloseBuilder(*running, runningBuilder);
        }
        EXPECT_EQ(temporary.WaitForExit(), 0u);
        ExpectBuilderStartedFrom(target);
        EXPECT_TRUE(Holds(target, image));
        EXPECT_FALSE(FileExists(temporaryPath));
    }
}

// Only "deltemp" itself deletes a temporary copy left in the program's folder, read-only
// or not; with none there, start-up goes on at once.
TEST(Startup, RestartArgumentDeletesTheTemporaryCopy) {
    enum class Leftover { None, Plain, ReadOnly };
    struct Case {
        const char* argument;
        Leftover leftover;
        bool remains;
    };
    for (const Case& c :
         {Case{"DELTEMP", Leftover::Plain, true}, Case{"deltemp", Leftover::None, false},
          Case{"deltemp", Leftover::ReadOnly, false}}) {
        SCOPED_TRACE(std::string(c.argument) + " " + std::to_string(static_cast<int>(c.leftover)));
        const std::string folder = FreshFolder("startup-deltemp");
        const std::string program = CopyProgram(folder);
        const std::string temporary = folder + "temp0a0.exe";
        if (c.leftover != Leftover::None) WriteFileBytes(temporary, "left behind");
        if (c.leftover == Leftover::ReadOnly)
            SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_READONLY);

        Process process(program, c.argument);
        HWND builder = process.WaitForWindow(kBuilderClass, "", 5s);
        EXPECT_EQ(FileExists(temporary), c.remains);
        CloseBuilder(process, builder);
    }
}

// With no target there is nothing to replace: the temporary copy ends at once, without a
// message, and its file stays as it was.
TEST(Startup, TemporaryCopyWithoutTargetEndsAtOnce) {
    for (const char* arguments : {"", "\"\""}) {
        SCOPED_TRACE(arguments);
        const std::string temporary =
            CopyProgram(FreshFolder("startup-no-target"), 'P', "temp0a0.exe");
        const std::string image = ReadFileBytes(temporary);
        Process process(temporary, arguments);
        EXPECT_EQ(process.WaitForExit(5s), 0u) << process.DescribeWindows();
        EXPECT_TRUE(Holds(temporary, image));
    }
}

}  // namespace
}  // namespace kolvane::e2e
