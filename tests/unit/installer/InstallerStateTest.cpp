/*
 * Tests that read a project script into an InstallerState and derive the installer's paths and
 * texts from it. ReadScriptValues walks the lines in order and fills the state; the installer and
 * uninstaller readers differ in what they keep. PlaceOnCurrentDrive then splits the destination
 * into DriveRoot and DestFolder. InstalledFiles, BrowsedDestination, CurrentUserDestination,
 * ReadySummary and LinkTarget build their results from that state or from plain strings. Most
 * cases check exact strings, so they pin down separators, case and trailing backslashes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EnglishTexts.h"
#include "installer/InstallerState.h"
#include "script/PathParts.h"
#include "script/ProjectScript.h"

namespace kolvane {
namespace {

// Builds the script with every ProjectScript field set and turns it into lines with
// WriteProjectScript and ScriptLines. The tests therefore read the form the writer produces rather
// than hand-typed lines.
std::vector<std::string> BuilderScript() {
    ProjectScript s;
    s.project = "Demo";
    s.folder = "C:\\out";
    s.product = "My Product";
    s.version = "1.05";
    s.manuf = "Acme";
    // Two full paths and one bare name, so the count is 3 and the uninstaller test can show both
    // kinds reduced to a file name.
    s.files = {"D:\\Build\\a.txt", "D:\\Build\\bin\\App.exe", "plain.dat"};
    s.shortCut = "D:\\Build\\bin\\App.exe";
    s.startMenu = true;
    s.desktop = false;
    s.startup = true;
    s.icon = "C:\\setup.ico";
    s.imageSetup = "C:\\pics.d\\big.jpeg";
    s.imageSmall = "C:\\small.JPG";
    s.destination = "C:\\Program Files\\My Product";
    s.guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    s.format = "*.Doc";
    return ScriptLines(WriteProjectScript(s));
}

TEST(ScriptValues, TheSetupReadsEveryKeyOfABuilderScript) {
    InstallerState state;
    ReadScriptValues(BuilderScript(), ScriptReader::Installer, "E:\\setups", state);
    EXPECT_EQ(state.Project, "Demo");
    EXPECT_EQ(state.Product, "My Product");
    EXPECT_EQ(state.Version, "1.05");
    EXPECT_EQ(state.Manuf, "Acme");
    EXPECT_EQ(state.CountFiles, 3);
    EXPECT_EQ(state.ShortCut, "D:\\Build\\bin\\App.exe");
    // Only the shortcut's file name goes into the line: "D:\\Build\\bin\\App.exe" gives "App.exe".
    EXPECT_EQ(state.StartMenuLine, "Start Menu Folder = App.exe");
    EXPECT_EQ(state.DesktopLine, "");
    EXPECT_EQ(state.QuickLaunchLine, "Quick Lauch Bar = App.exe");
    // The extension is taken from the file name, so the dot in the folder "pics.d" is skipped and
    // ".jpeg" results. Case is kept, as ".JPG" on the next line shows.
    EXPECT_EQ(state.BigImageExt, ".jpeg");
    EXPECT_EQ(state.SmallImageExt, ".JPG");
    EXPECT_EQ(state.DestFolder, "C:\\Program Files\\My Product");
    EXPECT_EQ(state.GUID, "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(state.Format, "*.Doc");
    EXPECT_EQ(state.Icon, "") << "the setup leaves the icon line alone";
    // Empty because no line follows the script's last Format line.
    EXPECT_TRUE(state.NamedLines.empty());
}

// Lines after the last Format line are kept whole and in order as NamedLines, and Format still
// holds its own value.
TEST(ScriptValues, NamedLinesAreThoseBehindTheLastFormatLine) {
    std::vector<std::string> lines = BuilderScript();
    lines.push_back("Languages=de,en");
    lines.push_back("License.de=C:\\lizenz.txt");
    InstallerState state;
    ReadScriptValues(lines, ScriptReader::Installer, "E:\\setups", state);
    EXPECT_EQ(state.NamedLines,
              (std::vector<std::string>{"Languages=de,en", "License.de=C:\\lizenz.txt"}));
    EXPECT_EQ(state.Format, "*.Doc");
}

// Each line is first stripped of the key it matched. "ShortCut=start=1" therefore yields
// "start=1", splitting at the first '=' only. Later lines override earlier ones: Product ends as
// "B".
TEST(ScriptValues, EachTestSeesTheLineAsTheEarlierOnesLeftIt) {
    InstallerState state;
    ReadScriptValues({"start=1", "ShortCut=start=1", "desktop=1", "Product=A", "Product=B",
                      "CountFiles=7", "Format=Version=2"},
                     ScriptReader::Installer, "C:\\", state);
    EXPECT_EQ(state.ShortCut, "start=1");
    // The line before the shortcut's has no file name yet; the shortcut line itself
    // counts as "start=1" once its key is gone.
    EXPECT_EQ(state.StartMenuLine, "Start Menu Folder = start=1");
    EXPECT_EQ(state.DesktopLine, "Desktop ShortCut = start=1");
    EXPECT_EQ(state.Product, "B");
    EXPECT_EQ(state.CountFiles, 7);
    EXPECT_EQ(state.Format, "Version=2");
    EXPECT_EQ(state.Version, "");
}

// A count that is not an integer throws, and reading stops at that line. Product from the line
// before is kept, and Version from the line after is never read.
TEST(ScriptValues, ADamagedCountStopsTheReadingWithTheReadersMessage) {
    InstallerState state;
    try {
        ReadScriptValues({"Product=P", "CountFiles=x1", "Version=9"}, ScriptReader::Installer,
                         "C:\\", state);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "'x1' is not a valid integer value.");
    }
    EXPECT_EQ(state.Product, "P");
    EXPECT_EQ(state.Version, "");
}

// The uninstaller reader takes the icon and ignores the script's destination. PlaceOnCurrentDrive
// turns "C:\\Apps\\Tool" into DriveRoot "C:\\" and DestFolder "Apps\\Tool\\". Each file line is
// reduced to its name and joined to that folder, so "D:\\Build\\bin\\App.exe" becomes
// "C:\\Apps\\Tool\\App.exe".
TEST(ScriptValues, TheUninstallerListsTheFilesInItsOwnFolder) {
    const std::vector<std::string> script = BuilderScript();
    InstallerState state;
    ReadScriptValues(script, ScriptReader::Uninstaller, "C:\\Apps\\Tool", state);
    EXPECT_EQ(state.Icon, "C:\\setup.ico");
    PlaceOnCurrentDrive("C:\\Apps\\Tool", state);
    EXPECT_EQ(state.DriveRoot, "C:\\");
    EXPECT_EQ(state.DestFolder, "Apps\\Tool\\");
    EXPECT_EQ(InstalledFiles(script, state).files,
              (std::vector<std::string>{"C:\\Apps\\Tool\\a.txt", "C:\\Apps\\Tool\\App.exe",
                                        "C:\\Apps\\Tool\\plain.dat"}));
}

// Without a "Destination=" line the uninstaller would work on the drive's root.
TEST(ScriptValues, TheUninstallersFolderIsItsOwnWithOrWithoutADestinationLine) {
    // The second script names D:\\Other, yet both give the same file path. Streaming the script
    // size shows which case failed.
    for (const std::vector<std::string>& script :
         {std::vector<std::string>{"CountFiles=1", "a.txt"},
          std::vector<std::string>{"Destination=D:\\Other", "CountFiles=1", "a.txt"}}) {
        InstallerState state;
        ReadScriptValues(script, ScriptReader::Uninstaller, "C:\\Apps\\Tool", state);
        PlaceOnCurrentDrive("C:\\Apps\\Tool", state);
        EXPECT_EQ(InstalledFiles(script, state).files,
                  std::vector<std::string>{"C:\\Apps\\Tool\\a.txt"})
            << script.size();
    }
}

// Trace: "CountFiles=0" claims no lines, so "x\\skipped" is not a file. "CountFiles=1" claims the
// next line, "CountFiles=5", as a file name. "Folder=F" is passed over. "CountFiles=9" asks for
// nine names, but only "y\\last" remains, and the list ends there.
TEST(ScriptValues, InstalledFilesFollowEveryCountAndStopAtTheScriptsEnd) {
    InstallerState state;
    ReadScriptValues({"Destination=ignored"}, ScriptReader::Uninstaller, "C:\\T", state);
    PlaceOnCurrentDrive("C:\\T", state);
    const std::vector<std::string> lines = {"CountFiles=0", "x\\skipped", "CountFiles=1",
                                            "CountFiles=5", "Folder=F",   "CountFiles=9",
                                            "y\\last"};
    EXPECT_EQ(InstalledFiles(lines, state).files,
              (std::vector<std::string>{"C:\\T\\CountFiles=5", "C:\\T\\last"}));
}

// Four lines are claimed. Only "a.txt" is joined. The ".." path with forward slashes, the device
// name CON and the name ending in ".." go, in order, to refused.
TEST(ScriptValues, AFileLineWithoutAPlainNameIsRefusedNotJoinedToTheFolder) {
    InstallerState state;
    ReadScriptValues({"Destination=ignored"}, ScriptReader::Uninstaller, "C:\\Apps\\Tool", state);
    PlaceOnCurrentDrive("C:\\Apps\\Tool", state);
    const std::vector<std::string> lines = {"CountFiles=4", "D:\\b\\a.txt", "x\\..//..//victim.txt",
                                            "D:\\b\\CON.txt", "D:\\b\\x.."};
    const InstalledFileList list = InstalledFiles(lines, state);
    EXPECT_EQ(list.files, std::vector<std::string>{"C:\\Apps\\Tool\\a.txt"});
    EXPECT_EQ(list.refused,
              (std::vector<std::string>{"x\\..//..//victim.txt", "D:\\b\\CON.txt", "D:\\b\\x.."}));
}

// Each case checks DriveRoot + DestFolder. The script's drive is always replaced by the current
// one. A leading backslash is kept after the root, giving "C:\\\\Tools\\". A bare drive "X:" or an
// empty destination leaves only the root.
TEST(Destination, LiesOnTheCurrentDriveWhateverTheScriptNames) {
    struct Case {
        std::string script;
        std::string current;
        std::string folderText;
    };
    const Case cases[] = {
        {"C:\\Program Files\\My Product", "D:\\setups", "D:\\Program Files\\My Product"},
        {"\\Tools\\", "C:\\", "C:\\\\Tools\\"},
        {"Tools", "C:\\x", "C:\\Tools"},
        {"", "E:\\", "E:\\"},
        {"X:", "C:\\", "C:\\"},
    };
    for (const Case& c : cases) {
        InstallerState state;
        state.DestFolder = c.script;
        PlaceOnCurrentDrive(c.current, state);
        EXPECT_EQ(state.DriveRoot + state.DestFolder, c.folderText) << c.script;
    }
}

// The chosen drive is dropped, and the project plus a trailing backslash are appended. A drive
// root gives "\\Demo\\", and an empty project gives a doubled backslash.
TEST(Destination, BrowsingAddsTheProjectAndDropsTheChosenDrive) {
    EXPECT_EQ(BrowsedDestination("D:\\Apps", "Demo"), "Apps\\Demo\\");
    EXPECT_EQ(BrowsedDestination("D:\\", "Demo"), "\\Demo\\");
    EXPECT_EQ(BrowsedDestination("D:\\Apps", ""), "Apps\\\\");
}

// Shows the destination line, an "Install For" line only when a scope is passed, two empty lines,
// then each link line, all ended by CRLF.
TEST(ReadySummary, ListsTheDestinationAndTheLinks) {
    InstallerState state;
    state.DesktopLine = "Desktop ShortCut = app.exe";
    EXPECT_EQ(ReadySummary(state, "C:\\P\\", std::nullopt, EnglishTexts()),
              "Destination Location = C:\\P\\\r\n\r\n\r\nDesktop ShortCut = app.exe\r\n");
    // For whom, when the command line chose it.
    EXPECT_EQ(ReadySummary(state, "C:\\P\\", InstallScope::CurrentUser, EnglishTexts()),
              "Destination Location = C:\\P\\\r\nInstall For = Current User Only\r\n\r\n\r\n"
              "Desktop ShortCut = app.exe\r\n");
    EXPECT_EQ(ReadySummary(state, "C:\\P\\", InstallScope::AllUsers, EnglishTexts()),
              "Destination Location = C:\\P\\\r\nInstall For = All Users\r\n\r\n\r\nDesktop "
              "ShortCut = app.exe\r\n");
    // Another language names the program as the line did, isolated where it reads right to left.
    Language arabic = ParseLanguage(
        "@tag=ar\n@langid=1025\n@name=x\n@direction=rtl\n"
        "ready.desktop=D {file}\nready.destination=F {folder}\n");
    // The file name is what follows the first " = ", so "a = b.exe" stays whole. In a
    // right-to-left language each value is wrapped in the Unicode first-strong isolate and pop
    // directional isolate marks.
    state.DesktopLine = "Desktop ShortCut = a = b.exe";
    EXPECT_EQ(
        ReadySummary(state, "C:\\P\\", std::nullopt, Texts(arabic, BuiltInLanguages().English())),
        "F \u2068C:\\P\\\u2069\r\n\r\n\r\nD \u2068a = b.exe\u2069\r\n");
}

// The product becomes one folder under the user's programs folder. A name that is not a single
// plain name ("..", a path, empty, CON, one containing '/') falls back to "Program".
TEST(Destination, ForTheCurrentUserAloneItIsTheProductsFolderInTheUsersPrograms) {
    const char* const programs = "C:\\Users\\u\\AppData\\Local\\Programs";
    const std::pair<const char*, const char*> cases[] = {
        {"My Product", "\\My Product"},
        {"..", "\\Program"},
        {"..\\..\\Startup", "\\Program"},
        {"", "\\Program"},
        {"CON", "\\Program"},
        {"a/b", "\\Program"},
    };
    for (const auto& [product, folder] : cases)
        EXPECT_EQ(CurrentUserDestination(programs, product), std::string(programs) + folder)
            << product;
}

// The installed folder is joined to the source's file name, and the whole result is lower-cased.
TEST(LinkTarget, PointsAtTheInstalledCopyInLowerCase) {
    EXPECT_EQ(LinkTarget("C:\\Program Files\\Demo\\", "D:\\Build\\App.EXE"),
              "c:\\program files\\demo\\app.exe");
}

}  // namespace
}  // namespace kolvane
