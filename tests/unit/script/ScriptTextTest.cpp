// Scripts are read as UTF-8; an older script, written in a code page, in that code page.
#include <gtest/gtest.h>

#include <string>

#include "script/ProjectScript.h"
#include "script/ScriptText.h"

namespace kolvane {
namespace {

TEST(ScriptText, Utf8AndAsciiScriptsAreReadAsTheyStand) {
    ProjectScript script;
    script.project = "Demo";
    script.product = "\u0141\u00F3d\u017A \u0414\u0435\u043C\u043E \u6771\u4EAC \U0001F600";
    script.files = {"C:\\\u017Ar\u00F3d\u0142o\\\u0141\u00F3d\u017A.txt"};
    for (const std::string& text : {WriteProjectScript(script), std::string("Project=ascii\r\n")})
        EXPECT_EQ(ScriptAsUtf8(text, 1250), text);
}

TEST(ScriptText, AnOlderScriptIsReadInItsCodePage) {
    const struct {
        const char* text;
        unsigned codePage;
        const char* utf8;
    } cases[] = {
        {"Product=D\xE9mo \x80 \x9F\r\n", 1252, "Product=D\u00E9mo \u20AC \u0178\r\n"},
        {"Product=D\xE9mo\r\n", kReadingCodePage, "Product=D\u00E9mo\r\n"},  // 1252 here
        // A Polish machine's script: the same bytes are other letters.
        {"Product=\xA3\xF3\x64\x9F\r\n", 1250, "Product=\u0141\u00F3d\u017A\r\n"},
        {"Product=\xA3\xF3\x64\x9F\r\n", 1252, "Product=\u00A3\u00F3d\u0178\r\n"},
        {"Product=\x93\xFA\x96\x7B\r\n", 932, "Product=\u65E5\u672C\r\n"},
        // One line in UTF-8 does not make the script UTF-8: it is read whole in the code
        // page, as every line of it was written.
        {"Product=\xC5\x81\xC3\xB3\x64\xC5\xBA\r\nManuf=D\xE9mo\r\n", 1252,
         "Product=\u00C5\u0081\u00C3\u00B3d\u00C5\u00BA\r\nManuf=D\u00E9mo\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScriptAsUtf8(c.text, c.codePage), std::string(c.utf8));
    }
}

TEST(ScriptText, AByteOrderMarkIsDropped) {
    EXPECT_EQ(ScriptAsUtf8("\xEF\xBB\xBFProject=D\u00E9mo\r\n"), "Project=D\u00E9mo\r\n");
}

TEST(ScriptText, BytesTheCodePageDoesNotDefineAreRefused) {
    EXPECT_EQ(ScriptAsUtf8("Product=\x81\r\n", 932), std::nullopt);    // a lead byte cut short
    EXPECT_EQ(ScriptAsUtf8("Product=\xE9\r\n", 99999), std::nullopt);  // no such code page
}

// The builder and the setup read a script file through this: what cannot be read is said
// with the file's name, and a control character with its line, before any value is taken.
TEST(ScriptText, ALineWithAControlCharacterIsRefusedNamingIt) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string error;  // after "Cannot read file "C:\p\Demo.txt". "; none when read
    } cases[] = {
        {"Project=Demo\r\nFormat=*.kol\nGUID=\r", ""},
        {"Project=Demo\r\nFormat=*.exe\0x\r\n"s,
         "Its line 2 holds the control character U+0000 after \"Format=*.exe\"."},
        {"Project=De\tmo\r\nFormat=\x01\r\n",
         "Its line 1 holds the control character U+0009 after \"Project=De\"."},
        {"Project=Demo\r\n\x1F", "Its line 2 holds the control character U+001F after \"\"."},
        {"Product=D\xE9mo\x1B\r\n",
         "Its line 1 holds the control character U+001B after \"Product=D\u00E9mo\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        try {
            const std::vector<std::string> lines = ReadScriptLines(c.text, "C:\\p\\Demo.txt");
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(lines, ScriptLines(c.text));
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("Cannot read file \"C:\\p\\Demo.txt\". " + c.error))
                << error.what();
            EXPECT_NE(c.error, "");
        }
    }
}

}  // namespace
}  // namespace kolvane
