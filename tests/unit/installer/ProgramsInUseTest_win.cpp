// Which programs a run closes and which it starts again. A working Restart Manager's answer
// is final; a stub's is not, and then only the processes whose program file is one of the
// run's files are taken. Never this program, nor another copy of it, nor a service or the
// desktop; and only the user's own programs from the destination are started again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "installer/ProgramsInUse_win.h"

namespace kolvane {
namespace {

constexpr char kFolder[] = "C:\\Apps\\Demo";
constexpr char kHeld[] = "C:\\Downloads\\Setup.exe";
constexpr char kOwnImage[] = "C:\\Apps\\Demo\\Uninstall0.exe";
const std::vector<BYTE> kUser = {1, 1, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
const std::vector<BYTE> kOtherUser = {1, 1, 0, 0, 0, 0, 0, 5, 22, 0, 0, 0};
constexpr DWORD kSession = 1;

// Answers as told, and notes what it was asked: `probe` about the file this process holds,
// `answer` about any other.
class FakeRestartManager : public RestartManager {
  public:
    FakeRestartManager(std::optional<std::vector<RunningProgram>> probe,
                       std::optional<std::vector<RunningProgram>> answer)
        : probe_(std::move(probe)), answer_(std::move(answer)) {}
    std::optional<std::vector<RunningProgram>> ProgramsHolding(
        const std::vector<std::string>& files) override {
        asked.push_back(files);
        return files == std::vector<std::string>{kHeld} ? probe_ : answer_;
    }
    void Shutdown(const std::vector<RunningProgram>& programs, bool restartLater) override {
        for (const RunningProgram& program : programs)
            (restartLater ? shutForRestart : shut).push_back(program.processId);
    }
    bool Restart() override { return true; }

    std::vector<std::vector<std::string>> asked;
    std::vector<DWORD> shut, shutForRestart;

  private:
    std::optional<std::vector<RunningProgram>> probe_, answer_;
};

RunningProgram Program(DWORD id, const std::string& image,
                       ProgramKind kind = ProgramKind::Windowed) {
    RunningProgram program;
    program.processId = id;
    program.image = image;
    program.name = image.substr(image.find_last_of('\\') + 1);
    program.kind = kind;
    program.restartable = true;
    program.sessionId = kSession;
    program.account = kUser;
    return program;
}

RunningProgram Self() { return Program(GetCurrentProcessId(), kHeld); }

std::vector<DWORD> Ids(const std::vector<RunningProgram>& programs) {
    std::vector<DWORD> ids;
    for (const RunningProgram& program : programs) ids.push_back(program.processId);
    return ids;
}

// Every process of the machine, as a snapshot gives them. The system's process ids are
// multiples of four: these odd ones are never this program's.
std::vector<RunningProgram> Machine() {
    return {
        Program(11, "C:\\Apps\\Demo\\App.exe"),
        Program(13, "c:\\apps\\DEMO\\tools\\helper.exe"),  // a product file, in another case
        Program(15, "\\\\?\\C:\\Apps\\Demo\\Viewer.exe"),  // as a long path
        Program(17, "C:\\Apps\\Demo\\Tool.exe"),            // in the folder, none of the files
        Program(21, "C:\\Apps\\Demo2\\App.exe"),            // a folder whose name starts alike
        Program(29, "C:\\Other\\App.exe"),                  // the same name elsewhere
        Program(33, "C:\\Apps\\Demo\\uninstall0.EXE"),      // the copy that started this one
        Program(35, "C:\\Users\\\xD0\x94\xD0\xBC\\App.exe"),  // a folder outside ASCII
        Program(GetCurrentProcessId(), "C:\\Apps\\Demo\\Setup.exe"),
        Program(25, ""),  // its file could not be read
    };
}

const std::vector<std::string> kFiles = {
    "C:\\Apps\\Demo\\App.exe", "C:\\Apps\\Demo\\tools\\helper.exe", "C:\\Apps\\Demo\\Viewer.exe",
    "C:\\Apps\\Demo\\Uninstall0.exe", "C:\\Apps\\Demo\\a.txt"};

// A Restart Manager that fails, is missing, or names no holder of a file this process holds
// is no answer: the processes whose program file is one of the run's files stand in.
TEST(ProgramsInUse, WithoutAWorkingRestartManagerOnlyTheRunsOwnProgramFilesAreTaken) {
    using Answer = std::optional<std::vector<RunningProgram>>;
    const std::vector<RunningProgram> others = {Program(31, "C:\\Apps\\Demo\\Tool.exe")};
    const struct {
        const char* what;
        Answer probe, answer;
    } cases[] = {
        {"a failure", std::nullopt, others},
        {"a stub's empty list", std::vector<RunningProgram>{}, others},
        {"a list without this program", others, others},
        {"a failure over the run's files", std::vector<RunningProgram>{Self()}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRestartManager restartManager(c.probe, c.answer);
        const ProgramsInUse inUse =
            FindProgramsInUse(kFiles, kHeld, kOwnImage, restartManager, Machine);
        EXPECT_EQ(restartManager.asked.front(), std::vector<std::string>{kHeld});
        EXPECT_FALSE(inUse.foundByRestartManager);
        EXPECT_EQ(Ids(inUse.programs), (std::vector<DWORD>{11, 13, 15}));
    }
}

// Its answer is taken as it is, empty or not: neither this program, nor the copy that
// started it, nor services, the desktop and critical processes, which are not closed; nor
// whatever else holds the file it was tested with.
TEST(ProgramsInUse, AWorkingRestartManagersAnswerIsFinal) {
    const std::vector<RunningProgram> probe = {Self(), Program(37, "C:\\Scanner\\scan.exe")};
    const struct {
        const char* what;
        std::vector<RunningProgram> listed;
        std::vector<DWORD> taken;
    } cases[] = {
        {"nobody", {}, {}},
        {"others",
         {Program(31, "D:\\Editor\\edit.exe"), Self(), Program(35, "C:\\Apps\\Demo\\App.exe")},
         {31, 35}},
        {"the copy that started it", {Program(33, "c:\\apps\\demo\\UNINSTALL0.exe")}, {}},
        {"a service, the desktop, a critical process",
         {Program(41, "C:\\Windows\\svc.exe", ProgramKind::Service),
          Program(43, "C:\\Windows\\explorer.exe", ProgramKind::Explorer),
          Program(45, "C:\\Windows\\csrss.exe", ProgramKind::Critical),
          Program(47, "C:\\Apps\\Demo\\App.exe", ProgramKind::Console)},
         {47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRestartManager restartManager(probe, c.listed);
        bool snapshotTaken = false;
        const ProgramsInUse inUse =
            FindProgramsInUse(kFiles, kHeld, kOwnImage, restartManager, [&] {
                snapshotTaken = true;
                return Machine();
            });
        EXPECT_EQ(restartManager.asked,
                  (std::vector<std::vector<std::string>>{{kHeld}, kFiles}));
        EXPECT_TRUE(inUse.foundByRestartManager);
        EXPECT_EQ(Ids(inUse.programs), c.taken);
        EXPECT_FALSE(snapshotTaken);
    }
}

// The Restart Manager is asked to close the programs shown, by their ids, and no other;
// those that may be started again apart from the rest.
TEST(ProgramsInUse, OnlyTheProgramsShownAreClosed) {
    FakeRestartManager restartManager(std::nullopt, std::nullopt);
    ProgramsInUse inUse;
    inUse.foundByRestartManager = true;
    inUse.programs = {Program(51, "C:\\Apps\\Demo\\App.exe"), Program(53, "D:\\Editor\\edit.exe")};
    const std::vector<RunningProgram> ended = ClosePrograms(
        inUse, restartManager,
        [](const RunningProgram& program) { return program.processId == 51; },
        std::chrono::milliseconds(0), [] {});
    EXPECT_EQ(restartManager.shutForRestart, std::vector<DWORD>{51});
    EXPECT_EQ(restartManager.shut, std::vector<DWORD>{53});
    EXPECT_TRUE(ended.empty());  // none of them holds a real process

    FakeRestartManager notAsked(std::nullopt, std::nullopt);
    inUse.foundByRestartManager = false;
    ClosePrograms(inUse, notAsked, [](const RunningProgram&) { return true; },
                  std::chrono::milliseconds(0), [] {});
    EXPECT_TRUE(notAsked.shut.empty() && notAsked.shutForRestart.empty());
}

TEST(ProgramsInUse, OnlyTheUsersOwnProgramsFromTheDestinationAreStartedAgain) {
    const StartingUser user{kSession, kUser};
    auto with = [](auto change) {
        RunningProgram program = Program(61, "C:\\Apps\\Demo\\App.exe");
        change(program);
        return program;
    };
    const struct {
        const char* what;
        RunningProgram program;
        StartingUser user;
        bool startAgain;
    } cases[] = {
        {"the user's program from the destination", with([](auto&) {}), user, true},
        {"another user's", with([](auto& p) { p.account = kOtherUser; }), user, false},
        {"an unknown user's", with([](auto& p) { p.account.clear(); }), user, false},
        {"another session's", with([](auto& p) { p.sessionId = 2; }), user, false},
        {"outside the destination", with([](auto& p) { p.image = "D:\\Editor\\edit.exe"; }),
         user, false},
        {"that cannot be started again", with([](auto& p) { p.restartable = false; }), user,
         false},
        {"a starting user who is not known", with([](auto&) {}), StartingUser{kSession, {}},
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MayStartAgain(c.program, c.user, kFolder), c.startAgain) << c.what;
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
        // A folder's length in bytes that cuts a letter of the path in two: "C:\Users\"
        // and three bytes of "Дмитрий".
        {"C:\\Users\\\xD0\x94\xD0\xBC\xD0\xB8\\App.exe", "C:\\Users\\ab\\", false},
        {"C:\\Users\\\xD0\x94\xD0\xBC\xD0\xB8\\App.exe", "C:\\Users\\\xD0\x94\xD0\xBC\xD0\xB8",
         true},
        // Text that is no Unicode names no folder of ours.
        {"C:\\Apps\\Demo\\\xFF.exe", "C:\\Apps\\Demo", false},
        {"C:\\Apps\\Demo\\App.exe", "C:\\Apps\\\xC3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// The real snapshot sees this process, with its own file, user and session.
TEST(ProgramsInUse, TheSnapshotHoldsThisProcessWithItsFileAndUser) {
    bool found = false;
    for (const RunningProgram& program : SnapshotProcesses()) {
        if (program.processId != GetCurrentProcessId()) continue;
        found = true;
        EXPECT_TRUE(program.image.ends_with("kolvane_unit_tests.exe")) << program.image;
        EXPECT_NE(program.process, nullptr);
        EXPECT_FALSE(program.account.empty());
        EXPECT_NE(program.started, 0u);
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kolvane
