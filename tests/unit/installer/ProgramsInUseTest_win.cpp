// Which programs a run closes: the Restart Manager's answer where it names any, or else the
// programs whose file lies inside the destination folder; never this program, nor another
// copy of it, nor a program elsewhere that merely shares a name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "installer/ProgramsInUse_win.h"

namespace kolvane {
namespace {

constexpr char kFolder[] = "C:\\Apps\\Demo";
constexpr char kOwnImage[] = "C:\\Apps\\Demo\\Uninstall0.exe";

// Answers as told, and notes what it was asked.
class FakeRestartManager : public RestartManager {
  public:
    explicit FakeRestartManager(std::optional<std::vector<RunningProgram>> answer)
        : answer_(std::move(answer)) {}
    std::optional<std::vector<RunningProgram>> ProgramsHolding(
        const std::vector<std::string>& files) override {
        asked = files;
        return answer_;
    }
    void Shutdown() override {}
    std::vector<std::string> asked;

  private:
    std::optional<std::vector<RunningProgram>> answer_;
};

RunningProgram Program(DWORD id, const std::string& image) {
    return {id, image.substr(image.find_last_of('\\') + 1), image, true, nullptr};
}

std::vector<DWORD> Ids(const ProgramsInUse& inUse) {
    std::vector<DWORD> ids;
    for (const RunningProgram& program : inUse.programs) ids.push_back(program.processId);
    return ids;
}

// Every process of the machine, as a snapshot gives them. The system's process ids are
// multiples of four: these odd ones are never this program's.
std::vector<RunningProgram> Machine() {
    return {
        Program(11, "C:\\Apps\\Demo\\App.exe"),
        Program(13, "c:\\apps\\DEMO\\tools\\helper.exe"),  // another case, one folder deeper
        Program(15, "\\\\?\\C:\\Apps\\Demo\\Viewer.exe"),  // as a long path
        Program(21, "C:\\Apps\\Demo2\\App.exe"),           // a folder whose name starts alike
        Program(29, "C:\\Other\\App.exe"),                 // the same name elsewhere
        Program(23, "C:\\Apps\\Demo"),                     // the folder's own name as a file
        Program(33, "C:\\Apps\\Demo\\uninstall0.EXE"),     // the copy that started this one
        Program(GetCurrentProcessId(), "C:\\Apps\\Demo\\Setup.exe"),
        Program(25, ""),  // its file could not be read
    };
}

TEST(ProgramsInUse, WithoutAnAnswerFromTheRestartManagerTheProgramsInsideTheFolderAreTaken) {
    const std::vector<std::string> files = {"C:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo\\a.txt"};
    struct Case {
        const char* what;
        std::optional<std::vector<RunningProgram>> answer;
    };
    const Case cases[] = {
        {"an empty list", std::vector<RunningProgram>{}},
        {"a failure", std::nullopt},
        {"only this program",
         std::vector<RunningProgram>{Program(GetCurrentProcessId(), kOwnImage)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRestartManager restartManager(c.answer);
        const ProgramsInUse inUse =
            FindProgramsInUse(files, kFolder, kOwnImage, restartManager, Machine);
        EXPECT_EQ(restartManager.asked, files);
        EXPECT_FALSE(inUse.closeThroughRestartManager);
        EXPECT_EQ(Ids(inUse), (std::vector<DWORD>{11, 13, 15}));
    }
}

// A program outside the folder that holds one of the files is named by it, and taken; the
// folder's own programs that hold nothing are not. With this program in its list, the
// Restart Manager would close this program too: the others are then asked one by one.
TEST(ProgramsInUse, TheRestartManagersListIsTakenAsItIsWithoutThisProgram) {
    const std::vector<RunningProgram> others = {Program(31, "D:\\Editor\\edit.exe"),
                                                Program(35, "C:\\Apps\\Demo\\App.exe")};
    std::vector<RunningProgram> withSelf = others;
    withSelf.insert(withSelf.begin() + 1, Program(GetCurrentProcessId(), kOwnImage));
    std::vector<RunningProgram> withStarter = others;
    withStarter.push_back(Program(33, "c:\\apps\\demo\\UNINSTALL0.exe"));
    const struct {
        const char* what;
        std::vector<RunningProgram> listed;
        bool throughRestartManager;
    } cases[] = {
        {"others only", others, true},
        {"this program among them", withSelf, false},
        {"the copy that started it among them", withStarter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRestartManager restartManager(c.listed);
        bool snapshotTaken = false;
        const ProgramsInUse inUse =
            FindProgramsInUse({"C:\\Apps\\Demo\\a.txt"}, kFolder, kOwnImage, restartManager, [&] {
                snapshotTaken = true;
                return Machine();
            });
        EXPECT_EQ(inUse.closeThroughRestartManager, c.throughRestartManager);
        EXPECT_EQ(Ids(inUse), (std::vector<DWORD>{31, 35}));
        EXPECT_FALSE(snapshotTaken);
    }
}

TEST(ProgramsInUse, InsideAFolderComparesWholeComponentsWithoutRegardToCase) {
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"C:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo", true},
        {"C:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo\\", true},
        {"C:\\APPS\\demo\\x\\y\\z.exe", "c:\\apps\\Demo\\", true},
        {"\\\\?\\C:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo", true},
        {"C:\\Apps\\Demo\\App.exe", "\\\\?\\C:\\Apps\\Demo", true},
        {"\\\\?\\UNC\\server\\share\\Demo\\App.exe", "\\\\server\\share\\Demo", true},
        {"C:\\Apps\\\xC3\x89t\xC3\xA9\\App.exe", "C:\\Apps\\\xC3\xA9T\xC3\x89", true},
        {"C:\\Apps\\DemoApp.exe", "C:\\Apps\\Demo", false},
        {"C:\\Apps\\Demo2\\App.exe", "C:\\Apps\\Demo", false},
        {"C:\\Apps\\Demo", "C:\\Apps\\Demo", false},
        {"C:\\Apps\\Demo\\", "C:\\Apps\\Demo", false},
        {"D:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo", false},
        {"", "C:\\Apps\\Demo", false},
        {"C:\\Apps\\Demo\\App.exe", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// The real snapshot sees this process, with its own file.
TEST(ProgramsInUse, TheSnapshotHoldsThisProcessWithItsFile) {
    wchar_t own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    bool found = false;
    for (const RunningProgram& program : SnapshotProcesses()) {
        if (program.processId != GetCurrentProcessId()) continue;
        found = true;
        EXPECT_TRUE(program.image.ends_with("kolvane_unit_tests.exe")) << program.image;
        EXPECT_NE(program.process, nullptr);
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kolvane
