/*
 * Tests writing and reading a project script. The writer puts out a fixed order of "Key=value"
 * lines, one line per file after the count, each ended by CR LF. The positional reader walks those
 * lines in the same order, dropping as many characters as the key has without comparing them, so
 * reads must follow the writer's order exactly. Numbers are parsed strictly, keyed lines match
 * their key exactly, and path helpers split out names, extensions and the section a picture goes
 * to.
 */
#include <gtest/gtest.h>

#include "script/PathParts.h"
#include "script/ProjectScript.h"

namespace kolvane {
namespace {

// Every field is set, with two files, so the written text below covers every line the writer puts
// out.
ProjectScript SampleProject() {
    ProjectScript s;
    s.project = "My Project";
    s.folder = "C:\\out\\";
    s.product = "My Product";
    s.version = "1.05";
    s.manuf = "A=B Corp ";  // values stay exactly as typed, "=" and blanks included
    s.files = {"C:\\a\\one.exe", "D:\\two.txt"};
    s.shortCut = "C:\\a\\one.exe";
    s.startMenu = true;
    s.startup = true;
    s.icon = "My Icon";
    s.imageSetup = "C:\\big.JPG";
    s.imageSmall = "C:\\small.bmp";
    s.license = "";
    s.destination = "C:\\Program Files\\";
    // Sizes are kept as text; the reader gives back this string unchanged.
    s.size = "833,79 KB";
    s.guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    s.format = "*.abc";
    return s;
}

// The sample has 2 files, so 18 fixed lines plus 2 give 20. The flags come out as "start=1",
// "desktop=0" and "startup=1", and an empty license still writes "License=".
TEST(ProjectScriptWriter, WritesEighteenPlusNLinesEachEndedByCrLf) {
    EXPECT_EQ(WriteProjectScript(SampleProject()),
              "Project=My Project\r\nFolder=C:\\out\\\r\nProduct=My Product\r\nVersion=1.05\r\n"
              "Manuf=A=B Corp \r\nCountFiles=2\r\nC:\\a\\one.exe\r\nD:\\two.txt\r\n"
              "ShortCut=C:\\a\\one.exe\r\nstart=1\r\ndesktop=0\r\nstartup=1\r\nIcon=My Icon\r\n"
              "ImageSetup=C:\\big.JPG\r\nImageSmall=C:\\small.bmp\r\nLicense=\r\n"
              "Destination=C:\\Program Files\\\r\nSize=833,79 KB\r\n"
              "GUID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\nFormat=*.abc\r\n");
    ProjectScript empty;
    const std::string text = WriteProjectScript(empty);
    // An empty script still writes all 18 fixed lines, with no file line between CountFiles and
    // ShortCut.
    EXPECT_EQ(ScriptLines(text).size(), 18u);
    EXPECT_NE(text.find("CountFiles=0\r\nShortCut=\r\n"), std::string::npos);
}

TEST(PositionalReader, TakesValuesByKeyLengthAndReadsPastTheEndAsEmpty) {
    // CR LF, a lone LF and a lone CR each end a line, so this text holds 4 lines.
    PositionalScriptReader reader("Project=P\r\nXXXXXXX/folder\nProduct=\rVersion=9");
    EXPECT_EQ(reader.RemainingLines(), 4u);
    EXPECT_EQ(reader.NextValue(script_keys::kProject), "P");
    // The seven characters of "Folder=" are dropped from "XXXXXXX/folder", whatever they are.
    EXPECT_EQ(reader.NextValue(script_keys::kFolder), "/folder");  // the key is not compared
    EXPECT_EQ(reader.NextValue(script_keys::kProduct), "");
    EXPECT_EQ(reader.NextValue(script_keys::kVersion), "9");
    // Past the last line, every read gives an empty value and no flag is set.
    EXPECT_EQ(reader.NextValue(script_keys::kManuf), "");
    EXPECT_FALSE(reader.NextLineEquals(script_keys::kStartOn));
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.RemainingLines(), 0u);
}

TEST(PositionalReader, RoundTripsAWrittenScript) {
    const ProjectScript s = SampleProject();
    PositionalScriptReader reader(WriteProjectScript(s));
    namespace k = script_keys;
    EXPECT_EQ(reader.NextValue(k::kProject), s.project);
    EXPECT_EQ(reader.NextValue(k::kFolder), s.folder);
    EXPECT_EQ(reader.NextValue(k::kProduct), s.product);
    EXPECT_EQ(reader.NextValue(k::kVersion), s.version);
    EXPECT_EQ(reader.NextValue(k::kManuf), s.manuf);
    // The count comes back as text and must be parsed before the reader can know how many file
    // lines follow.
    EXPECT_EQ(ParseDecimal(reader.NextValue(k::kCountFiles)), 2);
    EXPECT_EQ(reader.NextLine(), s.files[0]);
    EXPECT_EQ(reader.NextLine(), s.files[1]);
    EXPECT_EQ(reader.NextValue(k::kShortCut), s.shortCut);
    // The flags are whole lines compared to their key; the order start, desktop, startup must be
    // kept.
    EXPECT_TRUE(reader.NextLineEquals(k::kStartOn));
    EXPECT_FALSE(reader.NextLineEquals(k::kDesktopOn));
    EXPECT_TRUE(reader.NextLineEquals(k::kStartupOn));
    EXPECT_EQ(reader.NextValue(k::kIcon), s.icon);
    EXPECT_EQ(reader.NextValue(k::kImageSetup), s.imageSetup);
    EXPECT_EQ(reader.NextValue(k::kImageSmall), s.imageSmall);
    EXPECT_EQ(reader.NextValue(k::kLicense), s.license);
    EXPECT_EQ(reader.NextValue(k::kDestination), s.destination);
    EXPECT_EQ(reader.NextValue(k::kSize), s.size);
    EXPECT_EQ(reader.NextValue(k::kGuid), s.guid);
    EXPECT_EQ(reader.NextValue(k::kFormat), s.format);
    // After Format nothing is left, so the next line reads as empty.
    EXPECT_EQ(reader.NextLine(), "");
}

TEST(ParseDecimal, AcceptsOnlyWholeDecimalIntegers) {
    // A single leading sign is allowed. Blanks, trailing letters, a lone sign and values beyond
    // int's range, such as "99999999999", all give nullopt.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0", 0},          {"12", 12},       {"+3", 3},           {"-2", -2},
        {"", std::nullopt}, {"x", std::nullopt}, {"3a", std::nullopt}, {" 3", std::nullopt},
        {"+-3", std::nullopt}, {"99999999999", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDecimal(text), expected) << text;
}

TEST(ParseCount, QuotesAWrongCountWholeAndReadable) {
    try {
        // A 6-character string holding a NUL and a tab, to check that the message keeps the text
        // after the NUL.
        ParseCount(std::string("20\0\tx0", 6));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // Each of the two control characters shows as "?", and the quote still runs to the final
        // "x0".
        EXPECT_STREQ(error.what(), "'20??x0' is not a valid integer value.");
    }
}

TEST(KeyedReader, MatchesKeysExactlyAndKeepsTheRest) {
    // The match is case-sensitive and needs the "="; everything after the key is the value,
    // including any further "=".
    EXPECT_EQ(ValueAfterKey("GUID=a=b", "GUID="), "a=b");
    EXPECT_EQ(ValueAfterKey("Format=", "Format="), "");
    EXPECT_EQ(ValueAfterKey("guid=x", "GUID="), std::nullopt);
    EXPECT_EQ(ValueAfterKey("GUID", "GUID="), std::nullopt);
}

TEST(PathParts, FileNamesExtensionsAndPicturePrefixes) {
    struct Case {
        std::string path, name, extension, prefix;
    };
    // Each case gives the file name after the last separator, the extension from its last dot, and
    // the picture section. Only lowercase extensions pick a section: ".jpeg" joins "jpg", ".JPG"
    // gets none, a dot in a folder is ignored, and a trailing "\" leaves an empty name.
    const std::vector<Case> cases = {
        {"C:\\dir\\pic.jpg", "pic.jpg", ".jpg", "jpg"},
        {"C:\\dir\\pic.jpeg", "pic.jpeg", ".jpeg", "jpg"},
        {"C:\\dir\\pic.JPG", "pic.JPG", ".JPG", ""},
        {"pic.bmp", "pic.bmp", ".bmp", "bmp"},
        {"C:pic.wmf", "pic.wmf", ".wmf", "wmf"},
        // Both metafile kinds travel in the "wmf" section, where the setup looks for them.
        {"C:\\pic.emf", "pic.emf", ".emf", "wmf"},
        {"C:\\a.b\\icon.ico", "icon.ico", ".ico", "ico"},
        {"C:\\a.b\\noext", "noext", "", ""},
        {"C:\\dir\\", "", "", ""},
        {"archive.tar.gz", "archive.tar.gz", ".gz", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(ImageSectionPrefix(c.path), c.prefix) << c.path;
    }
}

}  // namespace
}  // namespace kolvane
