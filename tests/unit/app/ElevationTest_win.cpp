// The setup and the uninstaller restart themselves with an administrator's rights. Wine
// always grants them, so the decision is driven here with a stand-in for the prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Elevation_win.h"
#include "installer/ExitCodes.h"

namespace kolvane {
namespace {

constexpr char kSetup[] = "C:\\My Setups\\Demo Setup.exe";

struct Case {
    const char* name;
    Role role;
    bool isAdministrator;
    bool ending;
    std::string commandLine;
    DWORD promptResult;                // what the stand-in prompt answers
    std::optional<std::string> asked;  // the copy's arguments, when one is asked for
    std::optional<int> exitCode;       // what this process ends with, when it ends
    std::optional<InstallScope> entryScope = std::nullopt;  // where the uninstaller's entry lies
};

// The stand-in copy's exit code, handed on when it ran.
constexpr int kCopyExitCode = 7;

// The restart mark without the channel that follows it: "/elevated:P.H" gives "/elevated".
std::string WithoutChannel(const std::string& parameters) {
    const size_t mark = parameters.rfind("/elevated:");
    return mark == std::string::npos ? parameters : parameters.substr(0, mark) + "/elevated";
}

TEST(Elevation, SetupAndUninstallerWithoutRightsRestartOnceWithTheSameArguments) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    const Case cases[] = {
        {"setup, no arguments", Role::Installer, false, false, quoted, ERROR_SUCCESS, "/elevated",
         kCopyExitCode},
        {"uninstaller, unquoted", Role::Uninstaller, false, false, "C:\\Demo\\Uninstall0.exe",
         ERROR_SUCCESS, "/elevated", kCopyExitCode},
        {"arguments kept as given", Role::Installer, false, false,
         quoted + "  deltemp \"C:\\a b\\x.exe\"", ERROR_SUCCESS,
         "deltemp \"C:\\a b\\x.exe\" /elevated", kCopyExitCode},
        {"prompt refused", Role::Installer, false, false, quoted, ERROR_CANCELLED, "/elevated",
         exit_codes::kElevationRefused},
        {"copy fails to start", Role::Uninstaller, false, false, quoted, ERROR_FILE_NOT_FOUND,
         "/elevated", std::nullopt},
        {"already administrator", Role::Installer, true, false, quoted, ERROR_SUCCESS, std::nullopt,
         std::nullopt},
        {"builder never asks", Role::Builder, false, false, quoted, ERROR_SUCCESS, std::nullopt,
         std::nullopt},
        {"unknown role", Role::Unknown, false, false, quoted, ERROR_SUCCESS, std::nullopt,
         std::nullopt},
        {"start-up already ends it", Role::Installer, false, true, quoted, ERROR_SUCCESS,
         std::nullopt, std::nullopt},
        // The copy may still lack the rights (prompts switched off): it must not restart.
        {"the restarted copy", Role::Installer, false, false, quoted + " /elevated", ERROR_SUCCESS,
         std::nullopt, std::nullopt},
        {"the restarted copy, with arguments", Role::Uninstaller, false, false,
         quoted + " deltemp /elevated", ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"the restarted copy, with its channel", Role::Installer, false, false,
         quoted + " /S /elevated:12.34", ERROR_SUCCESS, std::nullopt, std::nullopt},
        // An installation for the current user alone, and its uninstaller, never ask.
        {"setup for the current user", Role::Installer, false, false, quoted + " /CURRENTUSER",
         ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"silent, logged, for the current user", Role::Installer, false, false,
         quoted + " /S /LOG=\"C:\\my logs\\s.log\" /CURRENTUSER /D=C:\\Users\\u\\Demo",
         ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"uninstaller for the current user", Role::Uninstaller, false, false,
         "\"C:\\Users\\u\\AppData\\Local\\Programs\\Demo\\Uninstall0.exe\" /CURRENTUSER /S",
         ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"the later switch wins", Role::Installer, false, false, quoted + " /CURRENTUSER /ALLUSERS",
         ERROR_SUCCESS, "/CURRENTUSER /ALLUSERS /elevated", kCopyExitCode},
        {"for all users", Role::Installer, false, false, quoted + " /ALLUSERS", ERROR_SUCCESS,
         "/ALLUSERS /elevated", kCopyExitCode},
        // Behind "/D=" it is part of the folder's name.
        {"inside the destination", Role::Installer, false, false, quoted + " /D=C:\\x /CURRENTUSER",
         ERROR_SUCCESS, "/D=C:\\x /CURRENTUSER /elevated", kCopyExitCode},
        {"written otherwise", Role::Installer, false, false, quoted + " /currentuser",
         ERROR_SUCCESS, "/currentuser /elevated", kCopyExitCode},
        // An uninstaller's entry decides over its switches: double-clicked, the user's own
        // has none; a machine's started with the user's switch still needs the rights.
        {"uninstaller of the user's entry, no switch", Role::Uninstaller, false, false,
         "\"C:\\Users\\u\\Demo\\Uninstall0.exe\"", ERROR_SUCCESS, std::nullopt, std::nullopt,
         InstallScope::CurrentUser},
        {"uninstaller of the machine's entry, user's switch", Role::Uninstaller, false, false,
         "C:\\Demo\\Uninstall0.exe /CURRENTUSER", ERROR_SUCCESS, "/CURRENTUSER /elevated",
         kCopyExitCode, InstallScope::AllUsers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> asked;
        std::string file;
        const ProcessStart start{c.role, c.isAdministrator, c.ending, kSetup, c.commandLine,
                                 "",     c.entryScope};
        const std::optional<int> ends = RestartElevatedIfNeeded(
            start,
            [&](const std::string& executable, const std::string& parameters) {
                EXPECT_FALSE(asked) << "asked twice";
                file = executable;
                asked = WithoutChannel(parameters);
                return ElevatedRun{c.promptResult,
                                   c.promptResult == ERROR_SUCCESS ? DWORD{kCopyExitCode} : 0};
            },
            [](const std::string& program) { ADD_FAILURE() << "started " << program; });
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(file, kSetup);
        }
        EXPECT_EQ(ends, c.exitCode);
    }
}

// A setup's file, counting what is read of it.
class ProgramFile : public ByteSource {
  public:
    explicit ProgramFile(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, char* to, size_t length) const override {
        bytesRead += length;
        bytes_.copy(to, length, offset);
    }
    mutable uint64_t bytesRead = 0;

  private:
    std::string bytes_;
};

// A setup with a package of many megabytes asks for the rights having read one byte of its
// file, the role marker; the copy with the rights reads the package.
TEST(Elevation, TheCopyAboutToAskForTheRightsHasReadOnlyItsRoleMarker) {
    const ProgramFile setup("MZA" + std::string(16 << 20, 'p'));
    const ProcessStart start{
        RoleOfProgram(setup), false, false, kSetup, std::string("\"") + kSetup + "\"", "",
        std::nullopt};
    bool asked = false;
    RestartElevatedIfNeeded(
        start,
        [&](const std::string&, const std::string&) {
            asked = true;
            EXPECT_EQ(setup.bytesRead, 1u);
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [](const std::string&) {});
    EXPECT_TRUE(asked);

    for (const char* shortFile : {"", "MZ"})
        EXPECT_EQ(RoleOfProgram(ProgramFile(shortFile)), Role::Unknown);
    EXPECT_EQ(RoleOfProgram(ProgramFile("MZU")), Role::Uninstaller);
    EXPECT_THROW(RoleOfProgramFile("Z:\\no such folder\\setup.exe"), std::exception);
}

TEST(Elevation, TheProgramsArgumentsLeaveOutTheRestartMark) {
    EXPECT_EQ(ProgramArguments("\"C:\\a b\\setup.exe\" /S /D=C:\\x y /elevated"), "/S /D=C:\\x y");
    EXPECT_EQ(ProgramArguments("setup.exe /elevated"), "");
    EXPECT_EQ(ProgramArguments("setup.exe deltemp"), "deltemp");
    EXPECT_EQ(ProgramArguments("setup.exe /D=C:\\x /elevated:4711.188"), "/D=C:\\x");
    EXPECT_TRUE(StartedElevated("setup.exe /elevated:4711.188"));
    EXPECT_TRUE(StartedElevated("setup.exe /elevated"));
    EXPECT_FALSE(StartedElevated("setup.exe /elevatedx"));
    EXPECT_FALSE(StartedElevated("setup.exe"));
}

// The copy with the rights starts in another folder: a relative log must reach it as the
// file the user meant, in the folder the setup was started in.
TEST(Elevation, TheCopyGetsARelativeLogFileMadeAbsolute) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    const ProcessStart start{Role::Installer,
                             false,
                             false,
                             kSetup,
                             quoted + " /S /LOG=logs\\setup.log /D=C:\\My App",
                             "D:\\deploy",
                             std::nullopt};
    std::string asked;
    RestartElevatedIfNeeded(
        start,
        [&](const std::string&, const std::string& parameters) {
            asked = WithoutChannel(parameters);
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [](const std::string&) {});
    EXPECT_EQ(asked, "/S \"/LOG=D:\\deploy\\logs\\setup.log\" /D=C:\\My App /elevated");
}

// Wine grants every program an administrator's rights, so no setup restarts itself there
// and "Finish" runs in the copy the user started. Here the stand-in for the prompt plays
// the restarted copy: its "Finish" hands the application over instead of starting it, and
// the copy the user started starts it, once, after the restarted copy has ended.
TEST(
    Elevation,
    WineNeverRestarts_SoTheSeamShowsTheApplicationStartsWithTheUsersRightsAfterTheElevatedCopyEnds) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    const ProcessStart start{Role::Installer,           false, false,       kSetup,
                             quoted + " /D=C:\\My App", "",    std::nullopt};
    std::vector<std::string> started;
    bool copyEnded = false;
    const std::optional<int> ends = RestartElevatedIfNeeded(
        start,
        [&](const std::string&, const std::string& parameters) {
            const std::string copyCommandLine = quoted + " " + parameters;
            EXPECT_TRUE(StartedElevated(copyCommandLine));
            EXPECT_EQ(ProgramArguments(copyCommandLine), "/D=C:\\My App");
            EXPECT_TRUE(HandToUnelevatedCopy(copyCommandLine, "C:\\My App\\app.exe"));
            EXPECT_TRUE(started.empty()) << "started while the copy ran";
            copyEnded = true;
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [&](const std::string& program) {
            EXPECT_TRUE(copyEnded);
            started.push_back(program);
        });
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(started, std::vector<std::string>{"C:\\My App\\app.exe"});

    // The application and a program the run closed: each started, in the order handed over.
    started.clear();
    RestartElevatedIfNeeded(
        start,
        [&](const std::string&, const std::string& parameters) {
            for (const char* program : {"C:\\My App\\app.exe", "C:\\My App\\helper.exe"})
                EXPECT_TRUE(HandToUnelevatedCopy(quoted + " " + parameters, program));
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [&](const std::string& program) { started.push_back(program); });
    EXPECT_EQ(started, (std::vector<std::string>{"C:\\My App\\app.exe", "C:\\My App\\helper.exe"}));

    // A copy that hands over nothing (no Finish, or its box unticked) starts nothing.
    started.clear();
    RestartElevatedIfNeeded(
        start,
        [](const std::string&, const std::string&) {
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [&](const std::string& program) { started.push_back(program); });
    EXPECT_TRUE(started.empty());

    // A copy started otherwise has no one to hand over to: its application is not started.
    EXPECT_FALSE(HandToUnelevatedCopy(quoted + " /elevated", "C:\\My App\\app.exe"));
    EXPECT_FALSE(HandToUnelevatedCopy(quoted, "C:\\My App\\app.exe"));
    EXPECT_FALSE(HandToUnelevatedCopy(quoted + " /elevated:1.x", "C:\\My App\\app.exe"));
}

// The pipe holds a few thousand bytes; a path of any length must pass while the copy with
// the rights still runs, which is where it writes. Through the seam, with a real pipe: the
// stand-in copy writes and ends in the run's own thread, which would block for ever if
// nothing read meanwhile. A text longer than any path is not handed over.
TEST(Elevation, APathOfAnyLengthIsHandedOverThroughTheRealPipeWithoutBlocking) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    std::string longPath = "C:\\";
    while (longPath.size() < 60000)
        longPath += "\xC3\xA9tage " + std::to_string(longPath.size()) + "\\";
    longPath += "app.exe";
    struct Outcome {
        std::optional<int> ends;
        bool handed = false;
        std::vector<std::string> started;
    };
    for (const std::string& program : {longPath, std::string(100000, 'a')}) {
        auto outcome = std::make_shared<std::promise<Outcome>>();
        std::future<Outcome> done = outcome->get_future();
        // Left behind, not joined, when it blocks: it owns all it uses.
        std::thread([outcome, quoted, program] {
            Outcome result;
            const ProcessStart start{Role::Installer, false, false,       kSetup,
                                     quoted,          "",    std::nullopt};
            result.ends = RestartElevatedIfNeeded(
                start,
                [&](const std::string&, const std::string& parameters) {
                    result.handed = HandToUnelevatedCopy(quoted + " " + parameters, program);
                    return ElevatedRun{ERROR_SUCCESS, 0};
                },
                [&](const std::string& started) { result.started.push_back(started); });
            outcome->set_value(std::move(result));
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << program.size() << " bytes blocked the hand-over";
        const Outcome result = done.get();
        EXPECT_EQ(result.ends, 0);
        const bool anyPath = program == longPath;
        EXPECT_EQ(result.handed, anyPath) << program.size();
        EXPECT_EQ(result.started,
                  anyPath ? std::vector<std::string>{program} : std::vector<std::string>{});
    }
}

// The uninstaller started with the rights deletes its own file through a batch that waits
// until no one holds the writing end of a pipe; the copy the user started runs the same
// file, so it must hold that end too. Here the stand-in copy shares a pipe's writer with
// the starting copy (this process) and then ends: the pipe stays open.
TEST(Elevation, TheCopyWithTheRightsSharesAHandleThatTheStartingCopyHolds) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    const ProcessStart start{Role::Uninstaller, false, false,       kSetup,
                             quoted + " /S",    "",    std::nullopt};
    auto pipeEnded = [](HANDLE reader) {
        return !PeekNamedPipe(reader, nullptr, 0, nullptr, nullptr, nullptr);
    };
    RestartElevatedIfNeeded(
        start,
        [&](const std::string&, const std::string& parameters) {
            for (const bool shared : {false, true}) {
                HANDLE reader = nullptr;
                HANDLE writer = nullptr;
                EXPECT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
                if (shared) {
                    EXPECT_TRUE(ShareWithUnelevatedCopy(quoted + " " + parameters, writer));
                }
                CloseHandle(writer);  // the copy with the rights ends
                EXPECT_EQ(pipeEnded(reader), !shared);
                CloseHandle(reader);
            }
            return ElevatedRun{ERROR_SUCCESS, 0};
        },
        [](const std::string&) {});
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    // A copy started otherwise has no one to share with.
    EXPECT_FALSE(ShareWithUnelevatedCopy(quoted + " /elevated", writer));
    EXPECT_FALSE(ShareWithUnelevatedCopy(quoted, writer));
    CloseHandle(writer);
    CloseHandle(reader);
}

// From before the prompt until the copy with the rights has ended, the file the prompt
// names can be read (and so started) but not renamed, deleted or written: no other program
// can take its place. A file that cannot be held so is not offered to the prompt at all.
TEST(Elevation, TheProgramFileIsHeldWhileTheRightsAreAskedFor) {
    char temp[MAX_PATH];
    const std::string folder(temp, GetTempPathA(MAX_PATH, temp));
    const std::string program = folder + "kolvane-held-setup.exe";
    const std::string renamed = folder + "kolvane-held-setup-renamed.exe";
    DeleteFileA(renamed.c_str());
    const std::string image = "MZA held image";
    {
        const HANDLE file = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
        CloseHandle(file);
    }
    bool started = false;
    const ElevatedRun run = WhileHeld([&](const std::string& file, const std::string& parameters) {
        started = true;
        EXPECT_EQ(file, program);
        EXPECT_EQ(parameters, "/S /elevated");
        EXPECT_FALSE(MoveFileA(program.c_str(), renamed.c_str())) << "renamed";
        EXPECT_FALSE(DeleteFileA(program.c_str())) << "deleted";
        EXPECT_EQ(CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << "opened for writing";
        const HANDLE reader = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "not readable";
        CloseHandle(reader);
        return ElevatedRun{ERROR_SUCCESS, 3};
    })(program, "/S /elevated");
    EXPECT_TRUE(started);
    EXPECT_EQ(run.error, DWORD{ERROR_SUCCESS});
    EXPECT_EQ(run.exitCode, 3u);

    // Written to by someone else meanwhile: the prompt is never shown.
    const HANDLE writer =
        CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    started = false;
    const ElevatedRun refused = WhileHeld([&](const std::string&, const std::string&) {
        started = true;
        return ElevatedRun{};
    })(program, "");
    CloseHandle(writer);
    EXPECT_FALSE(started);
    EXPECT_NE(refused.error, DWORD{ERROR_SUCCESS});

    // Released afterwards: the file is the user's again.
    EXPECT_TRUE(MoveFileA(program.c_str(), renamed.c_str()));
    EXPECT_TRUE(DeleteFileA(renamed.c_str()));
}

// The file is held before its role is read, and only when it holds the headers of the
// image that runs: a program put at the path before the hold is never read or prompted for.
TEST(Elevation, TheRoleIsReadThroughAHoldOfTheFileThatRuns) {
    char self[MAX_PATH];
    const std::string test(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    // The file that runs, as the loader left it: its headers match.
    const auto* loaded = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    EXPECT_EQ(HoldRunningProgram(test).role, RoleFromMarker(loaded[kRoleMarkerOffset]));

    char temp[MAX_PATH];
    const std::string program =
        std::string(temp, GetTempPathA(MAX_PATH, temp)) + "kolvane-running-setup.exe";
    const std::string renamed = program + ".renamed";
    DeleteFileA(renamed.c_str());
    std::string running(4096, '\0');
    {
        const HANDLE file = CreateFileA(test.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(file, running.data(), 4096, &got, nullptr) && got == 4096);
        CloseHandle(file);
    }
    running[2] = 'A';
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(running.data());
    const size_t stamp = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS, FileHeader.TimeDateStamp);
    const size_t base = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader.ImageBase);
    const auto write = [&](const std::string& bytes) {
        const HANDLE file = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    };
    std::string other = running;
    other[stamp] ^= 1;
    write(other);
    EXPECT_THROW(HoldRunningProgram(program, running.data()), std::runtime_error);

    std::string rebased = running;
    rebased[base + 2] ^= 1;  // the loader may place the image elsewhere
    write(rebased);
    {
        const HeldProgram held = HoldRunningProgram(program, running.data());
        EXPECT_EQ(held.role, Role::Installer);
        EXPECT_FALSE(MoveFileA(program.c_str(), renamed.c_str())) << "renamed";
        EXPECT_EQ(CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << "opened for writing";
    }
    EXPECT_TRUE(MoveFileA(program.c_str(), renamed.c_str()));
    EXPECT_TRUE(DeleteFileA(renamed.c_str()));
}

}  // namespace
}  // namespace kolvane
