// The package store's file utilities and their current-directory contract, under Windows.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "package/ByteSource.h"
#include "package/ExeMod.h"
#include "package/Markers.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "support/RemoveTree_win.h"
#include "ui/Application_win.h"

namespace kolvane {
namespace {

using namespace std::string_literals;

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    // GetCurrentDirectoryA returns the length without a trailing backslash, except for a drive
    // root such as "C:\\". Most checks append "\\" for this reason, but the root check further
    // down does not.
    return std::string(buffer, GetCurrentDirectoryA(MAX_PATH, buffer));
}

bool Exists(const std::string& path) {
    // Also true for folders, which the tests rely on to check that no folder was made.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ExeModFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The root ends in a backslash, so paths are built by plain concatenation.
        root_ = ExecutableFolder() + "exemod-test\\";
        testing_support::RemoveTree(root_);
    }
    void TearDown() override {
        // The writers leave the current directory inside root_. Windows cannot remove a folder
        // that is some process's current directory, so the directory moves away first.
        SetCurrentDirectoryA(ExecutableFolder().c_str());
        testing_support::RemoveTree(root_);
    }
    std::string root_;
};

TEST_F(ExeModFiles, WritersSetTheCurrentDirectoryTheirFilesDependOn) {
    SetCurrentDirectoryA("C:\\");
    // Folders A and B do not exist after SetUp. The writer must create them and leave the current
    // directory in the deepest one.
    WriteStringToFileInFolder("abc", "file.bin", root_ + "A\\B\\");
    EXPECT_EQ(LoadFileToString(root_ + "A\\B\\file.bin"), "abc");
    EXPECT_EQ(CurrentDirectory() + "\\", root_ + "A\\B\\");

    SetCurrentDirectoryA("C:\\");
    // The relative path lands under root_ even though the current directory was C:\, so relative
    // names resolve against ExecutableFolder. The `s` literal keeps the embedded zero.
    WriteStringToFile("x\0y"s, "exemod-test\\relative.bin");
    EXPECT_EQ(LoadFileToString(root_ + "relative.bin"), "x\0y"s);
    EXPECT_EQ(CurrentDirectory() + "\\", ExecutableFolder());
}

TEST_F(ExeModFiles, EmptyDataCreatesNoFile) {
    // The root is created here so that only the empty writes could have produced the files checked
    // below.
    CreateDirectoryA(root_.c_str(), nullptr);
    WriteStringToFile("", root_ + "empty.bin");
    WriteStringToFileInFolder("", "empty.bin", root_ + "never\\");
    ExtractSectionToFile("no such section here", root_ + "missing.bin");
    EXPECT_FALSE(Exists(root_ + "empty.bin"));
    EXPECT_FALSE(Exists(root_ + "never"));
    EXPECT_FALSE(Exists(root_ + "missing.bin"));
}

TEST_F(ExeModFiles, FileErrorsCarryThePathAndTheSystemText) {
    try {
        LoadFileToString(root_ + "absent.txt");
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        // rfind with position 0 is a prefix check. The system's message text follows the quoted
        // path.
        EXPECT_EQ(
            std::string(error.what()).rfind("Cannot open file \"" + root_ + "absent.txt\". ", 0),
            0u)
            << error.what();
    }
    EXPECT_THROW(WriteStringToFile("x", root_ + "no\\such\\folder.bin"), PlatformError);
}

// Under Wine the ANSI file calls stop at 260 characters; the writers, readers and the
// current folder reach deeper, and so do the calls that remove what they made.
TEST_F(ExeModFiles, FilesPast260CharactersAreWrittenReadMovedAndRemoved) {
    std::vector<std::string> levels;
    // Each level appends a numbered name. Numbering from 100 keeps every name the same length. The
    // loop stops once the path reaches 300 characters, and every prefix is kept in `levels`.
    for (std::string folder = root_; folder.size() < 300; levels.push_back(folder))
        folder += "a folder name of forty characters " + std::to_string(100 + levels.size()) + "\\";
    const std::string& deepest = levels.back();
    WriteStringToFileInFolder("deep", "file.bin", deepest);
    EXPECT_EQ(CurrentFolder() + "\\", deepest);
    EXPECT_TRUE(FileExists(deepest + "file.bin"));
    EXPECT_EQ(LoadFileToString(deepest + "file.bin"), "deep");
    EXPECT_TRUE(MovePath(deepest + "file.bin", deepest + "moved.bin", 0));
    EXPECT_EQ(LoadFileToString(deepest + "moved.bin"), "deep");
    EXPECT_TRUE(RemoveFile(deepest + "moved.bin"));
    EXPECT_FALSE(FileExists(deepest + "moved.bin"));
    // The current folder is the deepest level, so it has to move before the levels are removed,
    // children before parents.
    SetCurrentDirectoryA(ExecutableFolder().c_str());
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        EXPECT_TRUE(RemoveFolder(*level)) << *level;
}

TEST(WidePath, ShortPathsStayAsTheyAreLongOnesTakeTheExtendedForm) {
    const std::string deep(300, 'd');
    const auto wide = [](const std::string& text) {
        return std::wstring(text.begin(), text.end());
    };
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\short\\a.txt", "C:\\short\\a.txt"},
        {"relative\\a.txt", "relative\\a.txt"},
        {"C:\\" + deep + "\\a.txt", "\\\\?\\C:\\" + deep + "\\a.txt"},
        // The extended form takes no relative steps: they are resolved first.
        {"C:\\" + deep + "\\sub\\..\\a.txt", "\\\\?\\C:\\" + deep + "\\a.txt"},
        {"\\\\server\\share\\" + deep, "\\\\?\\UNC\\server\\share\\" + deep},
        {"\\\\?\\C:\\" + deep, "\\\\?\\C:\\" + deep},
    };
    // The cases show the rules: short and relative paths pass unchanged, long drive paths gain
    // \\?\, long UNC paths become \\?\UNC\, and paths already extended are kept as they are.
    for (const auto& [path, expected] : cases) EXPECT_EQ(WidePath(path), wide(expected)) << path;
}

TEST(WideText, AZeroCharacterIsRefusedNamingTheTextNotCutShort) {
    for (const std::string& text : {"*.exe\0x"s, "\0"s, "C:\\a\0\\b.txt"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        try {
            Wide(text);
            ADD_FAILURE() << "converted";
        } catch (const std::runtime_error& error) {
            std::string shown = text;
            // Each case holds one zero. The error message shows it as U+FFFD so the text stays
            // readable.
            shown.replace(shown.find('\0'), 1, "\uFFFD");
            EXPECT_EQ(error.what(), "The name \"" + shown +
                                        "\" holds a zero character (U+0000, shown as U+FFFD), "
                                        "at which Windows would cut it short.");
        }
    }
    EXPECT_EQ(Wide("*.exe"), L"*.exe");
}

std::string Section(const std::string& name, const std::string& payload) {
    return SectionStartMarker(name) + payload + SectionEndMarker(name);
}

// SelfImage over a program file of the test's own: its sections are read from the file.
class ExeModProgramFile : public ExeModFiles {
  protected:
    void SetUp() override {
        ExeModFiles::SetUp();
        CreateDirectoryA(root_.c_str(), nullptr);
        // A fixed seed gives the same bytes on every run.
        std::mt19937 random(3);
        // Past the size of one read, with every byte value.
        big_.resize(2 * PackageImage::kReadChunk + 3);
        for (char& byte : big_) byte = static_cast<char>(random());
        // The "MZA" head and 500 zero bytes put the YourFile0 section at offset 503, which the
        // save test below relies on.
        bytes_ = "MZA" + std::string(500, '\0') + Section("YourFile0", big_) +
                 Section("empty0", "") + Section("ScriptFileName0", "My Project.txt");
        program_ = root_ + "program.exe";
        WriteStringToFile(bytes_, program_);
        // Backs SelfImage by the file, so sections are read from disk rather than from the test
        // program.
        SelfImage.Assign(OpenFileSource(program_));
    }
    void TearDown() override {
        SelfImage.Clear();  // lets go of the file; the next user loads the real program again
        ExeModFiles::TearDown();
    }
    std::string big_;
    std::string bytes_;
    std::string program_;
};

TEST_F(ExeModProgramFile, ExtractSectionToFolderStreamsThePayloadAsExtractSectionReadsIt) {
    const std::string folder = root_ + "A\\B\\";
    SetCurrentDirectoryA("C:\\");
    ExtractSectionToFolder("YourFile0", "big.bin", folder);
    EXPECT_TRUE(LoadFileToString(folder + "big.bin") == big_);
    EXPECT_EQ(CurrentDirectory() + "\\", folder);

    // An existing file is replaced, a longer one included.
    WriteStringToFileInFolder(big_ + "longer", "big.bin", folder);
    // The lower-case name finds the same section, so section lookup ignores case.
    ExtractSectionToFolder("yourfile0", "big.bin", folder);
    EXPECT_TRUE(LoadFileToString(folder + "big.bin") == big_);

    EXPECT_EQ(SectionSize("YourFile0"), big_.size());
    EXPECT_EQ(SectionSize("empty0"), 0u);
    EXPECT_EQ(SectionSize("YourFile1"), std::nullopt);

    // Nothing to write: no folder, no file, and the current directory stays.
    SetCurrentDirectoryA("C:\\");
    ExtractSectionToFolder("empty0", "empty.bin", root_ + "empty\\");
    ExtractSectionToFolder("YourFile1", "missing.bin", root_ + "missing\\");
    EXPECT_FALSE(Exists(root_ + "empty"));
    EXPECT_FALSE(Exists(root_ + "missing"));
    EXPECT_EQ(CurrentDirectory(), "C:\\");

    // A relative target again resolves against ExecutableFolder and leaves the current directory
    // there.
    ExtractSectionToFile("ScriptFileName0", "exemod-test\\name.txt");
    EXPECT_EQ(LoadFileToString(root_ + "name.txt"), "My Project.txt");
    EXPECT_EQ(CurrentDirectory() + "\\", ExecutableFolder());
}

TEST_F(ExeModProgramFile, AFileThatCannotBeCreatedIsReportedAndKept) {
    const std::string kept = root_ + "kept.bin";
    WriteStringToFile("old", kept);
    // In use by another program that shares it with nobody.
    HANDLE user = CreateFileA(kept.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    try {
        ExtractSectionToFolder("YourFile0", "kept.bin", root_);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + kept + "\". ", 0), 0u)
            << error.what();
    }
    CloseHandle(user);
    // Creation failed, so the old contents must survive. The writer cannot have truncated the file
    // first.
    EXPECT_TRUE(LoadFileToString(kept) == "old");
}

TEST_F(ExeModProgramFile, SaveSelfImageWritesTheFileWithWhatChangedInMemory) {
    SelfImage.SetByte(2, 'U');
    DeleteSection("YourFile0", SelfImage);
    AppendSectionFromString("added0", "new");
    std::string expected = bytes_;
    expected[2] = 'U';
    // Offset 503 is where SetUp placed YourFile0.
    expected.erase(503, Section("YourFile0", big_).size());
    expected += Section("added0", "new");
    SaveSelfImage(root_ + "saved.exe");
    EXPECT_TRUE(LoadFileToString(root_ + "saved.exe") == expected);
    // The length argument limits what is written to the first bytes of the image.
    SaveSelfImage(root_ + "head.exe", 3);
    EXPECT_EQ(LoadFileToString(root_ + "head.exe"), "MZU");
}

// Writing the program's file would change SelfImage under its pieces: writers are refused,
// readers are not.
TEST_F(ExeModProgramFile, TheFileKeepsWritersOutWhileTheImageRefersToIt) {
    HANDLE writer = CreateFileA(program_.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The open can only fail if the file source opened in SetUp denies write sharing, even though
    // this call offers every share mode.
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_THROW(SaveSelfImage(program_), PlatformError);
    EXPECT_TRUE(LoadFileToString(program_) == bytes_);
    // The failed save must leave both the file and the in-memory image untouched.
    EXPECT_TRUE(SelfImage.ToString() == bytes_);
}

TEST(ExeModImage, ReloadDiscardsChangesMadeInMemory) {
    // Loads the running test program itself, whose file starts with "MZ".
    LoadSelfImage();
    const uint64_t size = SelfImage.Size();
    EXPECT_EQ(SelfImage.ByteAt(0), 'M');
    AppendSectionFromString("unsaved0", "payload");
    std::string data;
    EXPECT_TRUE(ExtractSection("UNSAVED0", data));
    EXPECT_EQ(data, "payload");
    LoadSelfImage();
    EXPECT_EQ(SelfImage.Size(), size);
}

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The counter is reached through the window's user data, which the test sets to a local int.
    if (message == WM_APP) ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(ExeModDelay, WaitsAtLeastTheTimeAndHandlesMessagesMeanwhile) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.lpszClassName = "DelayProbe";
    RegisterClassA(&windowClass);
    // HWND_MESSAGE creates a message-only window, which receives posted messages without being
    // shown.
    HWND window =
        CreateWindowA("DelayProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    int handled = 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));
    PostMessageA(window, WM_APP, 0, 0);
    PostMessageA(window, WM_APP, 0, 0);

    const ULONGLONG start = GetTickCount64();
    Delay(10);
    EXPECT_GE(GetTickCount64() - start, 10u);
    // Both posted messages are dispatched only if Delay pumps the queue while it waits.
    EXPECT_EQ(handled, 2);
    DestroyWindow(window);
}

ULONGLONG ProcessorTimeMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](FILETIME time) {
        return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds. For example,
    // 25,000,000 units is 2500 ms.
    return (ticks(kernel) + ticks(user)) / 10000;
}

// A process that asked to end still waits in Delay during start-up; the quit message
// then waiting in its queue must neither be lost nor turn the wait into a busy loop. The
// request cannot be taken back, so a child process makes it.
TEST(ExeModDelayDeathTest, SleepsWhileTerminationIsPending) {
    // The child exits with 0 only if it waited the full 400 ms, used under 40 ms of processor
    // time, and still found WM_QUIT in its queue. The stderr line shows the measurements when the
    // test fails.
    EXPECT_EXIT(
        {
            App().Terminate();
            const ULONGLONG start = GetTickCount64();
            const ULONGLONG busyBefore = ProcessorTimeMs();
            Delay(400);
            const ULONGLONG busy = ProcessorTimeMs() - busyBefore;
            const ULONGLONG waited = GetTickCount64() - start;
            MSG quit;
            const bool quitKept = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            std::fprintf(stderr, "waited %llu ms, busy %llu ms, quit kept %d\n", waited, busy,
                         quitKept);
            std::exit(waited >= 400 && busy < 40 && quitKept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ExeModDrive, WindowsDriveIsALetter) {
    EXPECT_TRUE(IsCharAlphaA(WindowsDrive()));
}

}  // namespace
}  // namespace kolvane
