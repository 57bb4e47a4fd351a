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
        {"/S /D=\"C:\\Program Files\\My App\" ", true, "C:\\Program Files\\My App", ""},
        {"/D=\"\"", false, "", ""},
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

TEST(SetupArguments, ARelativeLogFileIsMadeAbsoluteAgainstTheStartFolder) {
    struct Case {
        std::string arguments;
        std::string rewritten;
        std::string log;
    };
    const Case cases[] = {
        {"/S /LOG=s.log /D=C:\\x", "/S \"/LOG=D:\\start\\s.log\" /D=C:\\x", "D:\\start\\s.log"},
        {"/LOG=\"my logs\\s.log\"  /S", "\"/LOG=D:\\start\\my logs\\s.log\"  /S",
         "D:\\start\\my logs\\s.log"},
        {"/LOG=\\s.log", "\"/LOG=D:\\s.log\"", "D:\\s.log"},
        // Written as it was: a full path, or behind "/D=", part of the folder's name.
        {"/LOG=\"C:\\a b\\s.log\" deltemp", "/LOG=\"C:\\a b\\s.log\" deltemp", "C:\\a b\\s.log"},
        {"/S /D=C:\\x /LOG=s.log", "/S /D=C:\\x /LOG=s.log", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string rewritten = WithAbsoluteLogFile(c.arguments, "D:\\start");
        EXPECT_EQ(rewritten, c.rewritten) << c.arguments;
        EXPECT_EQ(ParseSetupArguments(rewritten).logFile, c.log) << c.arguments;
    }
}

}  // namespace
}  // namespace kolvane
