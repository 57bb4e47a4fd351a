// The rules every role applies to what a project asks of the machine: which names may
// become paths, which extensions a setup may take over, which GUIDs name an entry.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "script/PathParts.h"
#include "script/ProjectRules.h"

namespace kolvane {
namespace {

// A plain file name must land in its own folder under exactly the name it was given. Length is
// counted in UTF-16 units, with 255 the most allowed.
TEST(PlainFileName, OnlyNamesThatStayInTheirFolderAndMeanWhatTheySay) {
    for (const std::string& plain : std::initializer_list<std::string>{
             "a.txt", "My File.EXE", "read me", ".profile", "..x", "x.y.z", "console.txt", "com0",
             "lpt10", "nul_", "COM1x.txt", "100% Pure", "caf\u00E9.txt", "con x",
             "\u0141\u00F3d\u017A \u0414\u0435\u043C\u043E \u6771\u4EAC", "\U0001F600.txt",
             std::string(255, 'n'),
             // 255 UTF-16 units: one per Cyrillic letter of two bytes, two per letter outside
             // the first plane
             [] {
                 std::string name;
                 for (int i = 0; i < 255; ++i) name += "\u0434";
                 return name;
             }(),
             std::string(253, 'n') + "\U0001F600"})
        EXPECT_TRUE(IsPlainFileName(plain)) << plain;
    // Each name below must be refused. For example, 254 letters plus one emoji of two UTF-16 units
    // make 256 units, one more than the limit, while 253 plus the emoji above made exactly 255.
    for (const std::string& unsafe : std::initializer_list<std::string>{
             "", ".", "..", "..\\evil.exe", "sub/x", "C:x", "\\\\server\\share",
             "x\\..//..//victim.txt",
             // what the system would write under another name
             "x..", "x.", "x ", "a.txt. ", std::string(256, 'n'),
             // devices, whatever follows them
             "CON", "con.txt", "Nul", "aux.dat.x", "COM1", "lpt9.log", "PRN", "NUL .txt",
             "COM1 .log", "CON.txt", "con  .txt", "COM\u00B9", "lpt\u00B2.txt", "Com\u00B3",
             // longer than a folder entry takes, counted in UTF-16 units
             std::string(254, 'n') + "\U0001F600",
             // no UTF-8: the old code page's letters, a cut sequence, a lone surrogate
             "caf\xE9.txt", "a\xC3", "\xED\xA0\x80.txt", "\xC0\xAF.txt",
             // characters no name may hold
             "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "tab\there", std::string("nul\0x", 5),
             "line\nbreak"})
        EXPECT_FALSE(IsPlainFileName(unsafe)) << unsafe;
}

// A file type passes when it registers nothing or names an extension the setup may take over;
// otherwise the refusal names the format and why.
TEST(FileTypeRule, TheSetupTakesOverNoExtensionOfWindowsOrOfAnotherKey) {
    // The ending shared by every format whose extension is empty or holds other characters,
    // including spellings that would collapse onto a reserved extension.
    constexpr char kOtherLetters[] =
        "its extension is empty or holds other than ASCII letters, digits, \"_\" and \"-\"";
    // A null refusal marks a format that must be accepted.
    const struct {
        std::string format;
        const char* refusal;  // the end of the refusal, or nothing
    } cases[] = {
        {"*.doc", nullptr},
        {"*.Kolvane-Data", nullptr},
        {"*.my_doc2", nullptr},
        {"", nullptr},      // registers nothing
        {"*.*", nullptr},   // registers nothing either; the builder refuses it on its own
        {".exe", nullptr},  // no "*.": registers nothing
        {"*.exe", "Windows runs or opens such files itself"},
        {"*.EXE", "Windows runs or opens such files itself"},
        {"*.Lnk", "Windows runs or opens such files itself"},
        {"*.reg", "Windows runs or opens such files itself"},
        {"*.ps1", "Windows runs or opens such files itself"},
        {"*.txt\\shell", kOtherLetters},
        {"*.a/b", kOtherLetters},
        {"*.my doc", kOtherLetters},
        {"*.", kOtherLetters},
        // Other spellings of a reserved extension: the registry cuts the name at U+0000, and
        // the shell drops a dot or a blank at the end.
        {std::string("*.exe\0x", 7), kOtherLetters},
        {"*.exe.", kOtherLetters},
        {"*.exe ", kOtherLetters},
        {"*.tar.gz", kOtherLetters},
        {"*.k\u00F6l", kOtherLetters},
        {"*.kol\t", kOtherLetters},
    };
    for (const auto& c : cases) {
        // PrintToString shows embedded NULs, tabs and trailing blanks, which the plain format text
        // would hide in a failure.
        SCOPED_TRACE(testing::PrintToString(c.format));
        const std::optional<std::string> refusal = FileTypeRefusal(c.format);
        if (!c.refusal) {
            EXPECT_EQ(refusal, std::nullopt);
            continue;
        }
        ASSERT_TRUE(refusal);
        // The whole message is the fixed prefix with the format quoted, then the case's ending.
        // The format is a std::string, so an embedded NUL is kept in the quote.
        EXPECT_EQ(*refusal, "the file type \"" + c.format + "\" is refused: " + c.refusal);
    }
    // Only the "*.ext" form asks for a registration: "" and "*.*" register nothing, nor do forms
    // without the leading "*.".
    const std::pair<const char*, bool> registrable[] = {
        {"*.Doc", true}, {"*.abc", true}, {"", false},    {"*.*", false},
        {".abc", false}, {"*abc", false}, {"abc", false},
    };
    for (const auto& [format, asksForOne] : registrable)
        EXPECT_EQ(IsRegistrableFormat(format), asksForOne) << '"' << format << '"';
    // Every entry of kReservedExtensions, written as "*.ext", must be refused; this guards the
    // list against entries the cases above do not name.
    for (std::string_view extension : kReservedExtensions)
        EXPECT_TRUE(FileTypeRefusal("*." + std::string(extension))) << extension;
}

// Either letter case passes, but braces, hyphens at their places and hexadecimal digits are all
// required, with nothing before or after.
TEST(GuidRule, OnlyTheRegistryFormNamesAnEntry) {
    for (const char* guid :
         {"{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01}", "{2c6b1e4a-7d35-4f0b-9a1c-5e8d3b2f6a01}"})
        EXPECT_TRUE(IsRegistryGuid(guid)) << guid;
    for (const char* guid :
         {"", "OtherApp", "2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01",
          "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01", "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01}x",
          "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6AG1}", "{2C6B1E4A+7D35-4F0B-9A1C-5E8D3B2F6A01}",
          "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A\\1}"})
        EXPECT_FALSE(IsRegistryGuid(guid)) << guid;
    EXPECT_EQ(
        GuidRefusal("OtherApp"),
        "the GUID \"OtherApp\" is not in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
}

// This baseline script is accepted: the shortcut names a project file, so the "*.kol" type has a
// program to open it. Each case below changes one thing.
ProjectScript SoundProject() {
    ProjectScript script;
    script.files = {"C:\\src\\app.exe", "C:\\src\\read me.txt"};
    script.shortCut = "C:\\src\\app.exe";
    script.guid = "{2C6B1E4A-7D35-4F0B-9A1C-5E8D3B2F6A01}";
    script.format = "*.kol";
    return script;
}

// A nullopt refusal means the script is accepted. An empty GUID is left for the caller to fill,
// and a shortcut matches a project file by its name alone, in any letter case and from any folder.
TEST(ProjectRule, NamesTheFirstThingASetupCouldNotDoSafely) {
    const struct {
        const char* what;
        // A plain function pointer, since none of the lambdas captures anything.
        void (*change)(ProjectScript&);
        std::optional<std::string> refusal;
    } cases[] = {
        {"sound", [](ProjectScript&) {}, std::nullopt},
        {"empty GUID: the caller's to fill", [](ProjectScript& s) { s.guid.clear(); },
         std::nullopt},
        {"no shortcut and no file type",
         [](ProjectScript& s) {
             s.shortCut.clear();
             s.format.clear();
         },
         std::nullopt},
        {"a shortcut to a project file in another case",
         [](ProjectScript& s) { s.shortCut = "D:\\elsewhere\\APP.EXE"; }, std::nullopt},
        {"a file type and no shortcut", [](ProjectScript& s) { s.shortCut.clear(); },
         "the file type \"*.kol\" is refused: no program opens such files, as the shortcut "
         "names none of the project's files"},
        {"a file type and a shortcut to no project file",
         [](ProjectScript& s) { s.shortCut = "C:\\src\\other.exe"; },
         "the file type \"*.kol\" is refused: no program opens such files, as the shortcut "
         "names none of the project's files"},
        {"a file line climbing out",
         [](ProjectScript& s) { s.files[1] = "C:\\src\\x\\..//..//victim.txt"; },
         "the file \"C:\\src\\x\\..//..//victim.txt\" has no plain file name after its last "
         "\"\\\": "
         "\"..//..//victim.txt\""},
        {"a file named as a device", [](ProjectScript& s) { s.files[0] = "C:\\src\\NUL .txt"; },
         "the file \"C:\\src\\NUL .txt\" has no plain file name after its last \"\\\": \"NUL "
         ".txt\""},
        {"a shortcut climbing out", [](ProjectScript& s) { s.shortCut = "C:\\src\\../../x.exe"; },
         "the shortcut \"C:\\src\\../../x.exe\" has no plain file name after its last \"\\\": "
         "\"../../x.exe\""},
        {"a file type of Windows", [](ProjectScript& s) { s.format = "*.bat"; },
         "the file type \"*.bat\" is refused: Windows runs or opens such files itself"},
        {"a control character in a value, named by its line",
         [](ProjectScript& s) { s.product = "My\tProduct"; },
         "line 3 holds the control character U+0009 after \"Product=My\""},
        {"a control character in a file line",
         [](ProjectScript& s) { s.files[1] = "C:\\src\\read\x1Fme.txt"; },
         "line 8 holds the control character U+001F after \"C:\\src\\read\""},
        {"another program's entry", [](ProjectScript& s) { s.guid = "OtherApp"; },
         "the GUID \"OtherApp\" is not in the registry form "
         "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh script for each case, so no change carries into the next case.
        ProjectScript script = SoundProject();
        c.change(script);
        EXPECT_EQ(ProjectRefusal(script), c.refusal);
    }
}

}  // namespace
}  // namespace kolvane
