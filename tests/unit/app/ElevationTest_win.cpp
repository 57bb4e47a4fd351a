// The setup and the uninstaller restart themselves with an administrator's rights. Wine
// always grants them, so the decision is driven here with a stand-in for the prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "app/Elevation_win.h"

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
    bool ends;
};

TEST(Elevation, SetupAndUninstallerWithoutRightsRestartOnceWithTheSameArguments) {
    const std::string quoted = std::string("\"") + kSetup + "\"";
    const Case cases[] = {
        {"setup, no arguments", Role::Installer, false, false, quoted, ERROR_SUCCESS, "/elevated",
         true},
        {"uninstaller, unquoted", Role::Uninstaller, false, false, "C:\\Demo\\Uninstall0.exe",
         ERROR_SUCCESS, "/elevated", true},
        {"arguments kept as given", Role::Installer, false, false,
         quoted + "  deltemp \"C:\\a b\\x.exe\"", ERROR_SUCCESS,
         "deltemp \"C:\\a b\\x.exe\" /elevated", true},
        {"prompt refused", Role::Installer, false, false, quoted, ERROR_CANCELLED, "/elevated",
         true},
        {"copy fails to start", Role::Uninstaller, false, false, quoted, ERROR_FILE_NOT_FOUND,
         "/elevated", false},
        {"already administrator", Role::Installer, true, false, quoted, ERROR_SUCCESS, std::nullopt,
         false},
        {"builder never asks", Role::Builder, false, false, quoted, ERROR_SUCCESS, std::nullopt,
         false},
        {"unknown role", Role::Unknown, false, false, quoted, ERROR_SUCCESS, std::nullopt, false},
        {"start-up already ends it", Role::Installer, false, true, quoted, ERROR_SUCCESS,
         std::nullopt, false},
        // The copy may still lack the rights (prompts switched off): it must not restart.
        {"the restarted copy", Role::Installer, false, false, quoted + " /elevated", ERROR_SUCCESS,
         std::nullopt, false},
        {"the restarted copy, with arguments", Role::Uninstaller, false, false,
         quoted + " deltemp /elevated", ERROR_SUCCESS, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> asked;
        std::string file;
        const ProcessStart start{c.role, c.isAdministrator, c.ending, kSetup, c.commandLine};
        const bool ends = RestartElevatedIfNeeded(
            start, [&](const std::string& executable, const std::string& parameters) {
                EXPECT_FALSE(asked) << "asked twice";
                file = executable;
                asked = parameters;
                return c.promptResult;
            });
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(file, kSetup);
        }
        EXPECT_EQ(ends, c.ends);
    }
}

}  // namespace
}  // namespace kolvane
