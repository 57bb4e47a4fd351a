// What the command-line compiler checks before it writes: the script's lines, the paths it
// names, and the kinds of the files it takes.
#include <gtest/gtest.h>

#include "PeFixture.h"
#include "compiler/CompileScript.h"
#include "compiler/FileKinds.h"
#include "compiler/HostPaths.h"
#include "script/ProjectScript.h"

namespace kolvane {
namespace {

// A complete project with two files and a filled GUID; the tests write it with WriteProjectScript
// and then change single lines of that text, so the line numbers in the refusal table below depend
// on these fields.
ProjectScript TwoFileProject() {
    ProjectScript s;
    s.project = "Demo";
    s.folder = "Z:\\out";
    s.product = "Demo Product";
    s.version = "1.0";
    s.manuf = "Acme";
    s.files = {"files\\a.txt", "C:\\b.bin"};
    s.startMenu = true;
    s.icon = "files\\setup.ico";
    s.destination = "C:\\Demo\\";
    s.size = "12 bytes";
    s.guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    return s;
}

// The script of TwoFileProject with line `number` (from 1) replaced.
std::string WithLine(size_t number, const std::string& line) {
    std::vector<std::string> lines = ScriptLines(WriteProjectScript(TwoFileProject()));
    lines.at(number - 1) = line;
    std::string text;
    // Every line, the last one included, gets "\r\n" back, because the builder's text also ends in
    // "\r\n".
    for (const std::string& each : lines) text += each + "\r\n";
    return text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that contains `from` is not
    // replaced again. For example, with "GUID=\n" turned into "GUID={...}\n", the search goes on
    // past the closing "\n".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Returns the text of a CompileRefusal, or "(accepted)" when the script reads. Any other exception
// escapes and fails the test.
std::string RefusalOf(const std::string& text) {
    try {
        ReadScriptForCompile(text);
    } catch (const CompileRefusal& refusal) {
        return refusal.what();
    }
    return "(accepted)";
}

TEST(CompileScript, KeepsTheNamedLinesBehindTheFieldsInTheirOrder) {
    ProjectScript project = TwoFileProject();
    // The "License.de" value holds an '=' of its own; the round trip below shows that it comes
    // back whole.
    project.namedLines = {"Requires.vcruntime-x64=C:\\redist\\vc_redist.x64.exe", "Languages=de,en",
                          "License.de=lizenz=de.txt", "LanguageFile=x.lang"};
    const std::string text = WriteProjectScript(project);
    EXPECT_TRUE(
        text.ends_with("Format=\r\nRequires.vcruntime-x64=C:\\redist\\vc_redist.x64.exe\r\n"
                       "Languages=de,en\r\nLicense.de=lizenz=de.txt\r\nLanguageFile=x.lang\r\n"));
    EXPECT_EQ(ReadScriptForCompile(text).namedLines, project.namedLines);
    // Writing what was read gives the same bytes back, so reading keeps every field and named
    // line.
    EXPECT_EQ(WriteProjectScript(ReadScriptForCompile(text)), text);
}

TEST(CompileScript, ReadsTheBuilderScriptWithEitherLineEnding) {
    const std::string text = WriteProjectScript(TwoFileProject());
    // The LF-only form must read as the same project. Writing always gives "\r\n", so both forms
    // are compared with the builder's text.
    for (const std::string& form : {text, ReplaceAll(text, "\r\n", "\n")}) {
        const ProjectScript read = ReadScriptForCompile(form);
        EXPECT_EQ(WriteProjectScript(read), text);
    }
}

// Each case pairs a script with the start of the refusal it must get; the message may go on past
// that start.
TEST(CompileScript, RefusesNamingTheLineOfAScriptTheBuilderWouldNotWrite) {
    const struct {
        std::string text;
        std::string refusal;
    } cases[] = {
        {"", "the script has 0 lines; a project has at least 18"},
        {WithLine(1, "Name=Demo"), "line 1 should begin with \"Project=\": \"Name=Demo\""},
        {WithLine(6, "CountFiles=two"),
         "line 6 should be \"CountFiles=\" followed by the number of files"},
        {WithLine(6, "CountFiles=-1"), "line 6 should be \"CountFiles=\""},
        {WithLine(6, "CountFiles=3"), "the script has 20 lines, where \"CountFiles=3\" makes 21"},
        {WithLine(9, "Start=1"), "line 9 should begin with \"ShortCut=\""},
        {WithLine(10, "start=yes"),
         "line 10 should read \"start=0\" or \"start=1\": \"start=yes\""},
        {WithLine(12, "startup=01"), "line 12 should read \"startup=0\" or \"startup=1\""},
        {WithLine(20, "format="), "line 20 should begin with \"Format=\""},
        {WriteProjectScript(TwoFileProject()) + "GUID={X}\r\n",
         "the line \"GUID={X}\" names no setting this program knows: \"GUID\""},
        {WriteProjectScript(TwoFileProject()) + "Languages=en\r\nLanguage\r\n",
         "the line \"Language\" after \"Format=\" is no \"Name=value\""},
        {WriteProjectScript(TwoFileProject()) + "License.=x.txt\r\n",
         "the line \"License.=x.txt\" names no setting this program knows: \"License.\""},
        {WriteProjectScript(TwoFileProject()) + "\r\n", "the line \"\" after \"Format=\""},
        {WithLine(1, "Project="), "the project name \"\" cannot name a script"},
        {WithLine(1, "Project=..\\Other"), "the project name \"..\\Other\" cannot name a script"},
        {WithLine(20, "Format=*.*"), "the file type \"*.*\" is refused"},
        // What a setup could not do safely, in the words the builder refuses it with.
        {WithLine(8, "files\\x\\..//a.txt"),
         "the file \"files\\x\\..//a.txt\" has no plain file name after its last \"\\\": "
         "\"..//a.txt\""},
        {WithLine(9, "ShortCut=C:\\src\\../../x.exe"),
         "the shortcut \"C:\\src\\../../x.exe\" has no plain file name after its last \"\\\": "
         "\"../../x.exe\""},
        {WithLine(20, "Format=*.exe"),
         "the file type \"*.exe\" is refused: Windows runs or opens such files itself"},
        // Windows would read the name only up to U+0000, as ".exe"; no value holds a control
        // character, and the first line with one is named before anything else is read.
        {WithLine(20, std::string("Format=*.exe\0x", 14)),
         "line 20 holds the control character U+0000 after \"Format=*.exe\""},
        {WithLine(6, "CountFiles=\t2"),
         "line 6 holds the control character U+0009 after \"CountFiles=\""},
        {WithLine(20, "Format=*.exe."),
         "the file type \"*.exe.\" is refused: its extension is empty or holds other than ASCII "
         "letters, digits, \"_\" and \"-\""},
        {WithLine(19, "GUID=OtherApp"),
         "the GUID \"OtherApp\" is not in the registry form "
         "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(RefusalOf(c.text).starts_with(c.refusal)) << RefusalOf(c.text);
    // Values the builder takes as they are pass: an empty GUID is the caller's to judge.
    EXPECT_EQ(RefusalOf(WithLine(19, "GUID=")), "(accepted)");
    EXPECT_EQ(RefusalOf(WithLine(20, "Format=doc")), "(accepted)");
}

// ScriptWithGuid fills only an empty "GUID=" line and keeps the script's own line ending, whether
// CRLF, LF or a bare CR. A script that already has a GUID comes back unchanged.
TEST(CompileScript, ANewGuidGoesIntoTheEmptyGuidLineAndNowhereElse) {
    const std::string guid = "{00000000-0000-4000-8000-000000000000}";
    for (std::string_view ending : {"\r\n", "\n", "\r"}) {
        // WithLine always writes "\r\n", so every ending is turned into the one under test.
        const std::string text = ReplaceAll(WithLine(19, "GUID="), "\r\n", ending);
        const std::string expected =
            ReplaceAll(text, "GUID=" + std::string(ending), "GUID=" + guid + std::string(ending));
        EXPECT_EQ(ScriptWithGuid(text, guid), expected);
        // The filled script must pass the registry-form GUID check that refused "OtherApp" above.
        EXPECT_EQ(ReadScriptForCompile(expected).guid, guid);
    }
    const std::string withGuid = WriteProjectScript(TwoFileProject());
    EXPECT_EQ(ScriptWithGuid(withGuid, guid), withGuid);
}

// GuidText writes the 16 bytes in array order and forces the version-4 and variant bits. In the
// last case, byte 6 (0x66) becomes 0x46, giving "4677", and byte 8 (0x88) already has its top bits
// at 10, so "8899" stays.
TEST(CompileScript, GuidsAreRandomGuidsInRegistryForm) {
    std::array<uint8_t, 16> bytes{};
    EXPECT_EQ(GuidText(bytes), "{00000000-0000-4000-8000-000000000000}");
    bytes.fill(0xFF);
    EXPECT_EQ(GuidText(bytes), "{FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF}");
    for (uint8_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0x11 * i);
    EXPECT_EQ(GuidText(bytes), "{00112233-4455-4677-8899-AABBCCDDEEFF}");
}

TEST(HostPaths, DrivesGoToTheirFoldersAndTheRestToTheScriptsFolder) {
    // The first argument is the script's folder and the list maps drive letters to host folders.
    // Drive Z maps to "/", so "Z:\\tmp\\a.txt" becomes "/tmp/a.txt" with no doubled slash.
    const HostPaths paths("/work/project/", {{'Z', "/"}, {'C', "/builds/c"}});
    const struct {
        std::string scriptPath;
        std::optional<std::string> host;
    } cases[] = {
        {"Z:\\tmp\\a.txt", "/tmp/a.txt"},
        {"z:\\tmp\\a.txt", "/tmp/a.txt"},
        {"C:\\Program Files\\app.exe", "/builds/c/Program Files/app.exe"},
        {"C:app.exe", "/builds/c/app.exe"},
        {"D:\\a.txt", std::nullopt},
        {"files\\a.txt", "/work/project/files/a.txt"},
        {"..\\shared\\a.txt", "/work/project/../shared/a.txt"},
        {"\\srv\\a.txt", "/srv/a.txt"},
        {"/srv/a.txt", "/srv/a.txt"},
    };
    // Drive letters match in either case, and "C:app.exe" joins the drive's folder with no
    // backslash. An unmapped drive gives std::nullopt, and relative paths join the script's folder
    // with ".." kept. A path starting with "\" or "/" is taken as a host path.
    for (const auto& c : cases) EXPECT_EQ(paths.Find(c.scriptPath), c.host) << c.scriptPath;

    // ParseDrive reads the "LETTER=FOLDER" form of --drive and upper-cases the letter. It refuses
    // an empty folder, two letters, a digit, a missing '=' and the empty string.
    EXPECT_EQ(HostPaths::ParseDrive("c=/x"), (std::pair<char, std::string>{'C', "/x"}));
    for (const char* bad : {"C=", "CC=/x", "1=/x", "C/x", ""})
        EXPECT_FALSE(HostPaths::ParseDrive(bad)) << bad;
}

TEST(FileKinds, IconsAndPicturesAreKnownByTheirContent) {
    using testing::BuildIcon;
    const std::string icon = BuildIcon({40, 8});
    EXPECT_TRUE(IsIconFile(icon));
    std::string cursor = icon;
    // Offset 2 of an icon header is its type field. A value of 2 makes a cursor, which counts as
    // neither an icon nor a picture.
    cursor[2] = 2;
    std::string cut = icon.substr(0, icon.size() - 1);  // the last image passes the end
    const struct {
        std::string bytes;
        bool icon;
        bool picture;
    } cases[] = {
        {icon, true, true},
        {cursor, false, false},
        {cut, false, false},
        {std::string("\0\0\1\0\0\0", 6), false, false},  // no image at all
        {"BM" + std::string(60, '\0'), false, true},
        {"\xFF\xD8\xFF\xE0", false, true},
        {"GIF89a", false, true},
        {"\xD7\xCD\xC6\x9A", false, true},
        {std::string("\1\0\x09\0", 4), false, true},
        {std::string("\1\0\0\0", 4) + std::string(36, '\0') + " EMF", false, true},
        {"just text", false, false},
    };
    // The case index goes into the failure message, because the cases have no names.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(IsIconFile(cases[i].bytes), cases[i].icon) << i;
        EXPECT_EQ(IsPictureFile(cases[i].bytes), cases[i].picture) << i;
    }
}

// ProgramFileProblem returns "" for a program it takes: a Windows executable with 'P' as its third
// byte and the PREVIEW_BIG resource (type 10, the standard raw-data type). Each refusal message
// starts with the words the cases check.
TEST(FileKinds, OnlyTheProgramAsDeliveredMakesSetups) {
    testing::PeLayout layout;
    layout.resources = {{{10, {}}, {0, u"PREVIEW_BIG"}, 0, "BM"}};
    std::string program = testing::BuildPe(layout);
    program[2] = 'P';
    EXPECT_EQ(ProgramFileProblem(program), "");

    std::string setup = program;
    // 'A' in place of 'P' marks a setup the compiler has already written, so it is refused as a
    // program.
    setup[2] = 'A';
    std::string noPe = program;
    // Offset 0x3C holds the offset of the PE header. Pointing it at 0x7F leaves no PE header where
    // it points, so the file is no Windows program.
    noPe[0x3C] = 0x7F;
    // The same executable without the preview resource is a Windows program, but not this
    // installer's.
    layout.resources.clear();
    std::string foreign = testing::BuildPe(layout);
    foreign[2] = 'P';
    const struct {
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"", "is no Windows program"},
        {"MZ", "is no Windows program"},
        {noPe, "is no Windows program"},
        {foreign, "is no Kolvane Installer program"},
        {setup, "is not the program file as delivered"},
        {program + "SO!#SCRIPTFILE0\xB6", "is not the program file as delivered"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ProgramFileProblem(c.bytes).starts_with(c.problem)) << c.problem;
}

}  // namespace
}  // namespace kolvane
