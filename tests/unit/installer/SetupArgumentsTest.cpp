/*
 * Checks how a setup command line becomes a SetupArguments. The upper-case switches /S, /D=,
 * /LOG=, /CURRENTUSER, /ALLUSERS, /NOCLOSEAPPLICATIONS, /ALLOWDOWNGRADE and /LANG= are read, and
 * every other token is kept in order in unknown, with its quotes removed. WithAbsoluteLogFile is
 * checked too: it rewrites a relative log path against a start folder, and the line it returns is
 * parsed again, so both functions must agree on where each switch ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/SetupArguments.h"

namespace kolvane {
namespace {

TEST(SetupArguments, ReadsTheSwitchesQuotedOrNotAndListsEverythingElse) {
    // The defaults stand for a line without the later switches, so most cases give only the first
    // four fields.
    struct Case {
        std::string arguments;
        bool silent;
        std::optional<std::string> destination;
        std::string log;
        std::optional<InstallScope> scope = std::nullopt;
        std::vector<std::string> unknown = {};
        bool closeApplications = true;
        bool allowDowngrade = false;
    };
    // An unquoted /D= takes the rest of the line, trailing switches included: "/D=C:\\a /S" leaves
    // silent false. The later of /CURRENTUSER and /ALLUSERS wins. An empty /D= or /D="" gives an
    // empty destination, not none. Lower-case or misspelt switches go to unknown.
    const Case cases[] = {
        {"", false, std::nullopt, ""},
        {"/S", true, std::nullopt, ""},
        {"/s /silent deltemp", false, std::nullopt, "", std::nullopt, {"/s", "/silent", "deltemp"}},
        {"  /S  /D=C:\\Program Files\\My App  ", true, "C:\\Program Files\\My App", ""},
        {"/D=C:\\a /S", false, "C:\\a /S", ""},
        {"/LOG=C:\\log.txt /S", true, std::nullopt, "C:\\log.txt"},
        {"/S /LOG=\"C:\\my logs\\setup.log\" /D=E:\\x", true, "E:\\x", "C:\\my logs\\setup.log"},
        {"/D=", false, "", ""},
        {"/S /D=\"C:\\Program Files\\My App\" ", true, "C:\\Program Files\\My App", ""},
        {"/D=\"\"", false, "", ""},
        {"\"C:\\a b\\x.exe\" /S", true, std::nullopt, "", std::nullopt, {"C:\\a b\\x.exe"}},
        {"/CURRENTUSER", false, std::nullopt, "", InstallScope::CurrentUser},
        {"/S /CURRENTUSER /LOG=x.log /D=C:\\d", true, "C:\\d", "x.log", InstallScope::CurrentUser},
        {"/ALLUSERS", false, std::nullopt, "", InstallScope::AllUsers},
        {"/CURRENTUSER /ALLUSERS", false, std::nullopt, "", InstallScope::AllUsers},
        {"/ALLUSERS /CURRENTUSER", false, std::nullopt, "", InstallScope::CurrentUser},
        {"/currentuser /CURRENTUSERS",
         false,
         std::nullopt,
         "",
         std::nullopt,
         {"/currentuser", "/CURRENTUSERS"}},
        {"/D=C:\\x /CURRENTUSER", false, "C:\\x /CURRENTUSER", "", std::nullopt},
        // Quoted as a whole, as a list of arguments is written by the tools that start
        // programs: the switch ends at its closing quote.
        {"/S \"/D=C:\\apps\\My App\"", true, "C:\\apps\\My App", ""},
        {"\"/D=C:\\apps\\My App\" /S \"/LOG=C:\\my logs\\s.log\"", true, "C:\\apps\\My App",
         "C:\\my logs\\s.log"},
        {"\"/S\" \"/CURRENTUSER\" \"/D=E:\\x\"  ", true, "E:\\x", "", InstallScope::CurrentUser},
        {"\"/D=C:\\a\" /D=C:\\b c", false, "C:\\b c", ""},
        {"\"/d=C:\\a\"", false, std::nullopt, "", std::nullopt, {"/d=C:\\a"}},
        {"/S /NOCLOSEAPPLICATIONS", true, std::nullopt, "", std::nullopt, {}, false},
        {"/noclose /NoCloseApplications",
         false,
         std::nullopt,
         "",
         std::nullopt,
         {"/noclose", "/NoCloseApplications"}},
        {"/S /ALLOWDOWNGRADE", true, std::nullopt, "", std::nullopt, {}, true, true},
        {"/allowdowngrade", false, std::nullopt, "", std::nullopt, {"/allowdowngrade"}},
    };
    for (const Case& c : cases) {
        const SetupArguments parsed = ParseSetupArguments(c.arguments);
        EXPECT_EQ(parsed.silent, c.silent) << c.arguments;
        EXPECT_EQ(parsed.destination, c.destination) << c.arguments;
        EXPECT_EQ(parsed.logFile, c.log) << c.arguments;
        EXPECT_EQ(parsed.scope, c.scope) << c.arguments;
        EXPECT_EQ(parsed.unknown, c.unknown) << c.arguments;
        EXPECT_EQ(parsed.closeApplications, c.closeApplications) << c.arguments;
        EXPECT_EQ(parsed.allowDowngrade, c.allowDowngrade) << c.arguments;
    }
}

TEST(SetupArguments, TheLanguageSwitchTakesATagOrANumber) {
    // The last /LANG= wins, so "ja" gives way to "1031", and a quoted switch ends at its closing
    // quote, as /D= does.
    EXPECT_EQ(ParseSetupArguments("/LANG=de /S").language, "de");
    EXPECT_EQ(ParseSetupArguments("/S \"/LANG=pt-BR\" /D=C:\\x").language, "pt-BR");
    EXPECT_EQ(ParseSetupArguments("/LANG=ja /LANG=1031").language, "1031");
    // Like the other switches, it is read only in upper case: the lower-case form sets no language
    // and is listed as unknown.
    const SetupArguments lower = ParseSetupArguments("/lang=de");
    EXPECT_FALSE(lower.language);
    EXPECT_EQ(lower.unknown, std::vector<std::string>{"/lang=de"});
}

TEST(SetupArguments, ARelativeLogFileIsMadeAbsoluteAgainstTheStartFolder) {
    struct Case {
        std::string arguments;
        std::string rewritten;
        std::string log;
    };
    // A relative log path is joined to the start folder, and the switch is then quoted as a whole.
    // A path rooted without a drive, "\\s.log", takes the start folder's drive. The spacing
    // between tokens is kept.
    const Case cases[] = {
        {"/S /LOG=s.log /D=C:\\x", "/S \"/LOG=D:\\start\\s.log\" /D=C:\\x", "D:\\start\\s.log"},
        {"/LOG=\"my logs\\s.log\"  /S", "\"/LOG=D:\\start\\my logs\\s.log\"  /S",
         "D:\\start\\my logs\\s.log"},
        {"/LOG=\\s.log", "\"/LOG=D:\\s.log\"", "D:\\s.log"},
        // Written as it was: a full path, or behind "/D=", part of the folder's name.
        {"/LOG=\"C:\\a b\\s.log\" deltemp", "/LOG=\"C:\\a b\\s.log\" deltemp", "C:\\a b\\s.log"},
        {"/S /D=C:\\x /LOG=s.log", "/S /D=C:\\x /LOG=s.log", ""},
        {"\"/D=C:\\a b\" /LOG=s.log", "\"/D=C:\\a b\" \"/LOG=D:\\start\\s.log\"",
         "D:\\start\\s.log"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Parsing the rewritten line checks that the added quotes give back the joined path, and
        // that a /LOG= behind an unquoted /D= stays part of the destination, leaving logFile
        // empty.
        const std::string rewritten = WithAbsoluteLogFile(c.arguments, "D:\\start");
        EXPECT_EQ(rewritten, c.rewritten) << c.arguments;
        EXPECT_EQ(ParseSetupArguments(rewritten).logFile, c.log) << c.arguments;
    }
}

}  // namespace
}  // namespace kolvane
