#include <gtest/gtest.h>

#include "installer/SetupArguments.h"

namespace kolvane {
namespace {

TEST(SetupArguments, ReadsTheSwitchesAndLeavesEverythingElse) {
    struct Case {
        std::string arguments;
        bool silent;
        std::optional<std::string> destination;
        std::string log;
        std::optional<InstallScope> scope = std::nullopt;
    };
    const Case cases[] = {
        {"", false, std::nullopt, ""},
        {"/S", true, std::nullopt, ""},
        {"/s /silent deltemp", false, std::nullopt, ""},
        {"  /S  /D=C:\\Program Files\\My App  ", true, "C:\\Program Files\\My App", ""},
        {"/D=C:\\a /S", false, "C:\\a /S", ""},
        {"/LOG=C:\\log.txt /S", true, std::nullopt, "C:\\log.txt"},
        {"/S /LOG=\"C:\\my logs\\setup.log\" /D=E:\\x", true, "E:\\x", "C:\\my logs\\setup.log"},
        {"/D=", false, "", ""},
        {"\"C:\\a b\\x.exe\" /S", true, std::nullopt, ""},
        {"/CURRENTUSER", false, std::nullopt, "", InstallScope::CurrentUser},
        {"/S /CURRENTUSER /LOG=x.log /D=C:\\d", true, "C:\\d", "x.log", InstallScope::CurrentUser},
        {"/ALLUSERS", false, std::nullopt, "", InstallScope::AllUsers},
        {"/CURRENTUSER /ALLUSERS", false, std::nullopt, "", InstallScope::AllUsers},
        {"/ALLUSERS /CURRENTUSER", false, std::nullopt, "", InstallScope::CurrentUser},
        {"/currentuser /CURRENTUSERS", false, std::nullopt, "", std::nullopt},
        {"/D=C:\\x /CURRENTUSER", false, "C:\\x /CURRENTUSER", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const SetupArguments parsed = ParseSetupArguments(c.arguments);
        EXPECT_EQ(parsed.silent, c.silent) << c.arguments;
        EXPECT_EQ(parsed.destination, c.destination) << c.arguments;
        EXPECT_EQ(parsed.logFile, c.log) << c.arguments;
        EXPECT_EQ(parsed.scope, c.scope) << c.arguments;
    }
}

}  // namespace
}  // namespace kolvane
