// The setup and the uninstaller restart themselves with an administrator's rights. Wine
// always grants them, so the decision is driven here with a stand-in for the prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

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
};

// The stand-in copy's exit code, handed on when it ran.
constexpr int kCopyExitCode = 7;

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
        {"already administrator", Role::Installer, true, false, quoted, ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"builder never asks", Role::Builder, false, false, quoted, ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"unknown role", Role::Unknown, false, false, quoted, ERROR_SUCCESS, std::nullopt, std::nullopt},
        {"start-up already ends it", Role::Installer, false, true, quoted, ERROR_SUCCESS,
         std::nullopt, std::nullopt},
        // The copy may still lack the rights (prompts switched off): it must not restart.
        {"the restarted copy", Role::Installer, false, false, quoted + " /elevated", ERROR_SUCCESS,
         std::nullopt, std::nullopt},
        {"the restarted copy, with arguments", Role::Uninstaller, false, false,
         quoted + " deltemp /elevated", ERROR_SUCCESS, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> asked;
        std::string file;
        const ProcessStart start{c.role, c.isAdministrator, c.ending, kSetup, c.commandLine};
        const std::optional<int> ends = RestartElevatedIfNeeded(
            start, [&](const std::string& executable, const std::string& parameters) {
                EXPECT_FALSE(asked) << "asked twice";
                file = executable;
                asked = parameters;
                return ElevatedRun{c.promptResult, c.promptResult == ERROR_SUCCESS ? DWORD{kCopyExitCode} : 0};
            });
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(file, kSetup);
        }
        EXPECT_EQ(ends, c.exitCode);
    }
}

TEST(Elevation, TheProgramsArgumentsLeaveOutTheRestartMark) {
    EXPECT_EQ(ProgramArguments("\"C:\\a b\\setup.exe\" /S /D=C:\\x y /elevated"), "/S /D=C:\\x y");
    EXPECT_EQ(ProgramArguments("setup.exe /elevated"), "");
    EXPECT_EQ(ProgramArguments("setup.exe deltemp"), "deltemp");
}

}  // namespace
}  // namespace kolvane
