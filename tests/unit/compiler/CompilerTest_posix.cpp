// The command-line compiler over real files: the setup it writes, read back by a package
// reader of the tests' own and checked against the format's checksum; and each refusal,
// after which every file is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <random>

#include "compiler/CompileScript.h"
#include "compiler/Compiler_posix.h"
#include "e2e/PackageReader.h"
#include "package/PackedPayload.h"
#include "script/ProjectScript.h"
#include "unit/iconchanger/IconChangerTestSupport.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;
using iconchanger::ReadAll;
using iconchanger::WriteAll;

// Reads a file from the tests' fixtures folder.
std::string Fixture(const std::string& name) {
    return ReadAll(fs::path(KOLVANE_FIXTURES_DIR) / name);
}

// A program file as the compiler takes it: a Windows executable with "MZP" at its start,
// the builder's preview pictures among its resources and a main icon group.
std::string ProgramFile() {
    testing::PeLayout layout;
    const std::string group = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0};
    // Resource types 3, 10 and 14 are the standard Windows icon, raw-data and icon-group types.
    // The group named MAINICON is the one that ImageWithIcon replaces.
    layout.resources = {{{3, {}}, {1, {}}, 0, "icon"},
                        {{10, {}}, {0, u"PREVIEW_BIG"}, 0, "BM"},
                        {{14, {}}, {0, u"MAINICON"}, 0, group}};
    std::string program = testing::BuildPe(layout);
    // 'P' as the third byte marks the program as delivered; ProgramFileProblem refuses a file
    // without it.
    program[2] = 'P';
    return program;
}

// A redistributable as the script's prerequisite line names it: a program with its version.
std::string Redistributable() {
    testing::PeLayout layout;
    layout.resources = {{{16, {}}, {1, {}}, 1033, testing::VersionResource({14, 40, 33810, 0})}};
    return testing::BuildPe(layout);
}

std::vector<std::string> Names(const std::vector<e2e::PackagedSection>& package) {
    std::vector<std::string> names;
    for (const auto& section : package) names.push_back(section.name);
    return names;
}

// Every file under a folder with its bytes, and every folder.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Maps each path, relative to root, to its bytes, and each folder to "<folder>". A file or
    // folder that is added, removed or changed then shows up when two snapshots are compared.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_directory() ? "<folder>" : ReadAll(entry.path());
    return files;
}

// Each test gets a temporary folder holding program.exe, a project with its files and an "out"
// folder, and an "elsewhere" folder that stands behind drive Q:.
class Compiler : public iconchanger::TempFolderTest {
  public:  // the table of refusals changes the fixture from outside
    // Resets the files, script, options and warnings. The refusal table calls it again for each
    // case, so a change from one case does not reach the next.
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir_ / "project/files");
        fs::create_directories(dir_ / "project/out");
        fs::create_directories(dir_ / "elsewhere");
        Put("program.exe", ProgramFile());
        Put("project/files/a.txt", "alpha");
        Put("project/files/b.bin", std::string("\0\xB6so!#", 6) + std::string(3000, 'b'));
        Put("elsewhere/c.txt", "");
        Put("project/files/setup.ico", testing::BuildIcon({40, 24}));
        Put("project/files/big.bmp", Fixture("pictures/big.bmp"));
        Put("project/files/small.jpg", Fixture("pictures/small.jpg"));
        Put("project/files/terms.txt", "license terms");

        script = {};
        script.project = "Demo";
        script.folder = "out";
        script.product = "Demo Product";
        script.version = "1.0";
        script.manuf = "Acme";
        // "Q:\\c.txt" resolves through options.drives to elsewhere/c.txt.
        script.files = {"files\\a.txt", "files\\b.bin", "Q:\\c.txt"};
        script.startMenu = true;
        script.icon = "files\\setup.ico";
        script.imageSetup = "files\\big.bmp";
        script.imageSmall = "files\\small.jpg";
        script.license = "files\\terms.txt";
        script.destination = "C:\\Demo\\";
        script.size = "2.93 KB";
        script.guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

        options = {};
        options.script = (dir_ / "project/Demo.txt").string();
        options.program = (dir_ / "program.exe").string();
        options.drives = {{'Q', (dir_ / "elsewhere").string()}};
        // Warnings are collected instead of printed, so a test can compare them exactly.
        report.warning = [this](const std::string& line) { warnings.push_back(line); };
        warnings.clear();
    }

    std::string Compile() {
        // The current `script` is written first, so each test's changes to it take effect; the
        // setup's path is returned.
        WriteAll(options.script, WriteProjectScript(script));
        return CompileSetup(options, report);
    }

    // What the icon step makes of the program marked as a setup.
    std::string ImageWithIcon(const std::string& icon) {
        std::string image = ProgramFile();
        image[2] = 'A';
        const fs::path path = Put("expected.exe", image);
        iconchanger::ChangeIconGroup(path.string(), "MAINICON", icon);
        image = ReadAll(path);
        fs::remove(path);
        return image;
    }

    using TempFolderTest::dir_;
    using TempFolderTest::Put;
    ProjectScript script;
    CompileOptions options;
    CompileReport report;
    std::vector<std::string> warnings;
};

// Offset 64 of a PE optional header is its CheckSum field; kOptional is where the fixture's
// optional header starts.
constexpr uint64_t kChecksumField = iconchanger::FixtureHeaders::kOptional + 64;

// The setup is named after the product and written to the script's folder. It must equal the
// expected icon image in every byte but the 4-byte checksum, and the image must be followed by the
// package sections in order.
TEST_F(Compiler, WritesTheProgramAsASetupWithTheIconAndThePackageInOrder) {
    const std::string setupPath = Compile();
    EXPECT_EQ(setupPath, (dir_ / "project/out/Demo Product.exe").string());
    const std::string setup = ReadAll(setupPath);

    std::string image = ImageWithIcon((dir_ / "project/files/setup.ico").string());
    // This guards the comparison below: if the icon image matched the bare program, equality would
    // not prove that the icon and the 'A' went in.
    ASSERT_NE(image.substr(0, 3 + kChecksumField), ProgramFile().substr(0, 3 + kChecksumField));
    EXPECT_EQ(setup.substr(0, 3), "MZA");
    EXPECT_EQ(setup.substr(0, kChecksumField), image.substr(0, kChecksumField));
    // The setup is compared up to the image's length only, because the package follows the image.
    EXPECT_EQ(setup.substr(kChecksumField + 4, image.size() - kChecksumField - 4),
              image.substr(kChecksumField + 4));
    // The checksum must match one computed over the whole finished setup, which means it covers
    // the appended package.
    EXPECT_EQ(iconchanger::ReferenceChecksum(setup, kChecksumField),
              testing::U32At(setup, kChecksumField));

    const auto package = e2e::ReadPackage(setup);
    // The order is the two pictures, the license, a name section and a bytes section for each file
    // in script order, and the script's own name and text last.
    EXPECT_EQ(Names(package),
              (std::vector<std::string>{"BMP0", "JPG1", "LICENSE0", "YOURFILENAME0", "YOURFILE0",
                                        "YOURFILENAME1", "YOURFILE1", "YOURFILENAME2", "YOURFILE2",
                                        "SCRIPTFILENAME0", "SCRIPTFILE0"}));
    // Stops the test before the loop below can index past a short package.
    ASSERT_EQ(package.size(), 11u);
    // Name sections hold just the file name without its folder, such as "a.txt" for "files\\a.txt"
    // and "c.txt" for "Q:\\c.txt".
    const std::string payloads[] = {Fixture("pictures/big.bmp"),
                                    Fixture("pictures/small.jpg"),
                                    "license terms",
                                    "a.txt",
                                    "alpha",
                                    "b.bin",
                                    ReadAll(dir_ / "project/files/b.bin"),
                                    "c.txt",
                                    "",
                                    "Demo.txt",
                                    WriteProjectScript(script)};
    for (size_t i = 0; i < package.size(); ++i)
        EXPECT_EQ(package[i].payload, payloads[i]) << package[i].name;
    EXPECT_TRUE(warnings.empty());

    // The same project and files give the same bytes.
    options.output = (dir_ / "again.exe").string();
    Compile();
    EXPECT_EQ(ReadAll(dir_ / "again.exe"), setup);
}

// A "Requires." line adds a version section and the redistributable's bytes just before the two
// script sections. That makes 11 + 2 = 13 sections, named in upper case after the prerequisite.
TEST_F(Compiler, APrerequisiteTravelsInSectionsOfItsOwnBeforeTheScriptAndNeverInTheUninstaller) {
    const std::string redistributable = Redistributable();
    Put("project/files/vc_redist.x64.exe", redistributable);
    script.namedLines = {"Requires.vcruntime-x64=files\\vc_redist.x64.exe"};
    const auto package = e2e::ReadPackage(ReadAll(Compile()));
    const std::vector<std::string> names = Names(package);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(
        std::vector<std::string>(names.end() - 4, names.end()),
        (std::vector<std::string>{"PREREQUISITEVERSION.VCRUNTIME-X64", "PREREQUISITE.VCRUNTIME-X64",
                                  "SCRIPTFILENAME0", "SCRIPTFILE0"}));
    EXPECT_EQ(package[9].payload, "14.40.33810.0");
    // EXPECT_TRUE with == keeps a failure from printing a whole executable.
    EXPECT_TRUE(package[10].payload == redistributable);
    EXPECT_EQ(package[12].payload, WriteProjectScript(script));

    // Setting uninstallerOut also writes an uninstaller, and none of its section names may contain
    // "PREREQUISITE".
    options.uninstallerOut = (dir_ / "Uninstall0.exe").string();
    Compile();
    for (const std::string& name : Names(e2e::ReadPackage(ReadAll(*options.uninstallerOut))))
        EXPECT_EQ(name.find("PREREQUISITE"), std::string::npos) << name;
}

TEST_F(Compiler, CompressedSetupsCarryTheSameFilesPackedUnderTheirOwnNames) {
    // b.bin now has 300,000 repeated bytes, which pack well; the setup must come out at least
    // 250,000 bytes smaller.
    Put("project/files/b.bin", std::string(300'000, 'b') + std::string("\0\xB6so!#", 6));
    // Bytes that do not shrink travel plain, behind the packed files.
    std::mt19937 random(8);
    std::string noise(3 << 20, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    Put("elsewhere/c.txt", noise);
    const std::string plain = ReadAll(Compile());
    options.packLevel = 3;
    options.output = (dir_ / "packed.exe").string();
    const std::string packed = ReadAll(Compile());
    EXPECT_LT(packed.size() + 250'000, plain.size());
    EXPECT_EQ(iconchanger::ReferenceChecksum(packed, kChecksumField),
              testing::U32At(packed, kChecksumField));
    // Both setups place the package at the same offset and match in every byte before it but the
    // checksum, so packing changes only the package.
    const size_t start = e2e::PackageStart(plain);
    ASSERT_EQ(e2e::PackageStart(packed), start);
    EXPECT_EQ(packed.substr(0, kChecksumField), plain.substr(0, kChecksumField));
    EXPECT_EQ(packed.substr(kChecksumField + 4, start - kChecksumField - 4),
              plain.substr(kChecksumField + 4, start - kChecksumField - 4));

    // Section for section the same, but for the files' bytes, which travel packed behind the
    // files' names and unpack to the plain ones; the third file travels as it is.
    std::vector<e2e::PackagedSection> expected, files;
    for (const auto& section : e2e::ReadPackage(plain)) {
        // "YOURFILENAME" also starts with "YOURFILE", so the second test keeps the name sections
        // among the expected ones.
        const bool fileBytes =
            section.name.starts_with("YOURFILE") && !section.name.starts_with("YOURFILENAME");
        (fileBytes ? files : expected).push_back(section);
    }
    ASSERT_EQ(files.size(), 3u);
    auto packedPackage = e2e::ReadPackage(packed);
    ASSERT_EQ(packedPackage.size(), expected.size() + 3);
    // The packed group is the five sections before the end: PACKEDFILES, the plain YOURFILE2 and
    // PACKEDSIZES, followed by the two script sections.
    const auto packedAt = packedPackage.end() - 5;
    EXPECT_EQ(Names({packedAt, packedAt + 3}),
              (std::vector<std::string>{"PACKEDFILES", "YOURFILE2", "PACKEDSIZES"}));
    EXPECT_EQ(packedAt[1].payload, files[2].payload);
    const PackageImage image(packed);
    std::optional<PackedFiles> unpacking = PackedFiles::Find(image, "PackedFiles", "PackedSizes");
    ASSERT_TRUE(unpacking);
    // Slots follow the script's files: a.txt and b.bin are packed, and Unpack hands their bytes to
    // the callback in pieces, which are appended. Slot 2 is marked as stored plain, and slot 3 is
    // past the last file.
    for (size_t slot = 0; slot < 2; ++slot) {
        ASSERT_TRUE(unpacking->Holds(slot));
        std::string unpacked;
        unpacking->Unpack(
            slot, [&](const char* bytes, size_t length) { unpacked.append(bytes, length); });
        EXPECT_EQ(unpacked, files[slot].payload) << slot;
    }
    EXPECT_FALSE(unpacking->Holds(2));
    EXPECT_TRUE(unpacking->StoredPlain(2));
    EXPECT_FALSE(unpacking->Holds(3));
    unpacking->Finish();
    // With the three packed sections removed, the package must match the plain package without its
    // file-bytes sections, name for name and payload for payload.
    packedPackage.erase(packedAt, packedAt + 3);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(packedPackage[i].name, expected[i].name);
        EXPECT_EQ(packedPackage[i].payload, expected[i].payload);
    }

    // Two compiles give the same bytes.
    options.output = (dir_ / "again.exe").string();
    Compile();
    EXPECT_EQ(ReadAll(dir_ / "again.exe"), packed);
}

TEST_F(Compiler, ASignedProgramWritesUnsignedSetups) {
    const std::string unsignedSetup = ReadAll(Compile());
    std::string program = ProgramFile();
    // The PE header starts at the offset stored at 0x3C. Adding 24 bytes of signature and file
    // header, then 96 to reach a PE32 header's data directories, then four 8-byte entries reaches
    // the security directory.
    const uint64_t security = testing::U32At(program, 0x3C) + 24 + 96 + 8 * 4;
    const std::string table(0x240, '\xC7');
    for (int i = 0; i < 4; ++i) {
        // Writes the directory's file offset (the table goes at the program's end) and its size,
        // 0x240, as little-endian 32-bit values.
        program[security + i] = static_cast<char>(program.size() >> (8 * i));
        program[security + 4 + i] = static_cast<char>(table.size() >> (8 * i));
    }
    Put("program.exe", program + table);
    // A program with an appended certificate table must give a setup identical to the one from the
    // unsigned program.
    EXPECT_EQ(ReadAll(Compile()), unsignedSetup);
}

TEST_F(Compiler, PicturesAndTheLicenseTravelOnlyWhenTheyNameFilesAsALoadPacksThem) {
    // A picture travels only under a lower-case .jpg, .jpeg, .bmp, .wmf or .ico name. A folder
    // path travels as nothing and raises no warning, because the warning list below holds exactly
    // two lines.
    Put("project/files/big.JPG", Fixture("pictures/small.jpg"));
    script.imageSetup = "files\\big.JPG";   // shown by the builder, packed by no one
    script.imageSmall = "files\\";          // a folder: the builder's picker's start
    script.license = "files\\missing.txt";  // the builder keeps no license either
    script.icon = "";                       // the program keeps its icon
    const std::string setup = ReadAll(Compile());
    // With no picture or license travelling, the package starts directly with the first file.
    EXPECT_EQ(Names(e2e::ReadPackage(setup)).front(), "YOURFILENAME0");
    // An empty icon leaves the program's own icon, so the image must match ImageWithIcon("") up to
    // the checksum.
    EXPECT_EQ(setup.substr(0, kChecksumField), ImageWithIcon("").substr(0, kChecksumField));
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "the big image \"files\\big.JPG\" does not travel: only .jpg, .jpeg, .bmp, .wmf "
                  "and .ico "
                  "pictures do, in lower case",
                  "the license \"files\\missing.txt\" names no file; the setup carries none"}));
}

TEST_F(Compiler, ProjectLanguagesAndLicensesTravelInSectionsOfTheirOwn) {
    std::string dutch = ReadAll(fs::path(KOLVANE_LANGUAGES_DIR) / "en.lang");
    // The built-in English file gets a different tag; "@tag=en" is 7 characters long.
    dutch.replace(dutch.find("@tag=en"), 7, "@tag=nl");
    Put("project/files/nl.lang", dutch);
    Put("project/files/voorwaarden.txt", "voorwaarden");
    script.namedLines = {"Languages=nl,en", "LanguageFile=files\\nl.lang",
                         "License.nl=files\\voorwaarden.txt"};
    const std::vector<e2e::PackagedSection> sections = e2e::ReadPackage(ReadAll(Compile()));
    const auto payloadOf = [&](std::string_view name) {
        for (const auto& section : sections)
            if (section.name == name) return section.payload;
        return std::string("(none)");
    };
    // A language file travels as LANGUAGEFILE0 with its bytes unchanged, and "License.nl" travels
    // as LICENSE.NL.
    EXPECT_EQ(payloadOf("LANGUAGEFILE0"), dutch);
    EXPECT_EQ(payloadOf("LICENSE.NL"), "voorwaarden");
}

TEST_F(Compiler, NewGuidWritesAGuidIntoAnEmptyGuidLineFirstAndKeepsItAfterwards) {
    script.guid = "";
    // Without newGuid, an empty GUID is refused.
    EXPECT_THROW(Compile(), CompileRefusal);
    options.newGuid = true;
    // With newGuid, the script file on disk is rewritten with a fresh GUID, just as ScriptWithGuid
    // would do it. The setup's last section carries the rewritten text.
    const std::string setup = ReadAll(Compile());
    const std::string text = ReadAll(options.script);
    const std::string guid = ReadScriptForCompile(text).guid;
    EXPECT_EQ(text, ScriptWithGuid(WriteProjectScript(script), guid));
    EXPECT_EQ(e2e::ReadPackage(setup).back().payload, text);

    // The second compile finds a GUID already in the script, so the script stays as it is and the
    // setup comes out byte for byte the same.
    options.output = (dir_ / "again.exe").string();
    CompileSetup(options, report);
    EXPECT_EQ(ReadAll(options.script), text);
    EXPECT_EQ(ReadAll(dir_ / "again.exe"), setup);
}

// Each case changes the fixture and then compiles. It expects an error whose message contains the
// case's text, and a snapshot of the whole folder equal to the one taken before.
TEST_F(Compiler, EachRefusalLeavesEveryFileAsItWas) {
    const struct {
        const char* what;
        std::function<void(Compiler&)> change;
        std::string refusal;
    } cases[] = {
        {"malformed script", [](Compiler& t) { t.script.format = "*.*"; },
         "Demo.txt, the file type \"*.*\" is refused"},
        {"empty GUID", [](Compiler& t) { t.script.guid = ""; }, "Demo.txt: \"GUID=\" is empty"},
        {"missing program", [](Compiler& t) { t.options.program += ".gone"; }, "cannot open"},
        {"foreign program", [](Compiler& t) { t.options.program = t.options.script; },
         "the program file"},
        {"missing file", [](Compiler& t) { t.script.files[1] = "files\\gone.bin"; },
         "file 2 \"files\\gone.bin\": cannot open"},
        {"folder as file", [](Compiler& t) { t.script.files[0] = "files\\..\\files"; },
         "file 1 \"files\\..\\files\": cannot read"},
        {"file name with a slash", [](Compiler& t) { t.script.files[0] = "files/a.txt"; },
         "Demo.txt, the file \"files/a.txt\" has no plain file name after its last \"\\\": "
         "\"files/a.txt\""},
        {"drive without folder", [](Compiler& t) { t.script.files[2] = "R:\\c.txt"; },
         "file 3 \"R:\\c.txt\" lies on drive R:, which has no folder here (--drive R=FOLDER)"},
        {"missing icon", [](Compiler& t) { t.script.icon = "My Icon"; },
         "the icon \"My Icon\": cannot open"},
        {"no icon file", [](Compiler& t) { t.script.icon = "files\\big.bmp"; },
         "the icon \"files\\big.bmp\" is no icon file"},
        {"no picture", [](Compiler& t) { t.script.imageSmall = "files\\a.txt"; },
         "the small image \"files\\a.txt\" is no JPEG, bitmap, icon, GIF or metafile picture"},
        {"product no file name", [](Compiler& t) { t.script.product = "a\\b"; },
         "the product name \"a\\b\" cannot name the setup file"},
        {"no output folder", [](Compiler& t) { t.script.folder = "gone"; },
         "cannot open the folder"},
        {"output is a folder",
         [](Compiler& t) { t.options.output = (t.dir_ / "project").string(); }, "is a folder"},
        {"output is a project file",
         [](Compiler& t) { t.options.output = (t.dir_ / "elsewhere/c.txt").string(); },
         "would replace a file that the setup is made of"},
        {"output is the script", [](Compiler& t) { t.options.output = t.options.script; },
         "would replace a file that the setup is made of"},
        {"unknown prerequisite",
         [](Compiler& t) { t.script.namedLines = {"Requires.vcruntime-mips=files\\a.txt"}; },
         "Demo.txt, the line \"Requires.vcruntime-mips=files\\a.txt\" names no prerequisite "
         "this program knows"},
        {"missing redistributable",
         [](Compiler& t) { t.script.namedLines = {"Requires.vcruntime-x64=files\\gone.exe"}; },
         "the line \"Requires.vcruntime-x64=files\\gone.exe\" names a file that cannot be read: "
         "cannot open"},
        {"redistributable on a drive without folder",
         [](Compiler& t) { t.script.namedLines = {"Requires.vcruntime-x64=R:\\vc.exe"}; },
         "the line \"Requires.vcruntime-x64=R:\\vc.exe\" names a file that cannot be read: "
         "drive R: has no folder here"},
        {"redistributable no program",
         [](Compiler& t) { t.script.namedLines = {"Requires.vcruntime-x64=files\\a.txt"}; },
         "the line \"Requires.vcruntime-x64=files\\a.txt\" names no Windows program"},
        {"redistributable without version",
         [](Compiler& t) { t.script.namedLines = {"Requires.vcruntime-x86=..\\program.exe"}; },
         "the line \"Requires.vcruntime-x86=..\\program.exe\" names a program without a "
         "version resource"},
        {"output is the redistributable",
         [](Compiler& t) {
             // The output path is set to the redistributable that the setup reads, which must be
             // refused like any other input file.
             t.Put("project/vc.exe", Redistributable());
             t.script.namedLines = {"Requires.vcruntime-x64=vc.exe"};
             t.options.output = (t.dir_ / "project/vc.exe").string();
         },
         "would replace a file that the setup is made of"},
        {"language file no UTF-8",
         [](Compiler& t) {
             t.Put("project/files/nl.lang",
                   "@tag=nl\n@langid=1043\n@name=Nederlands\nbutton.next=Volgende \xBB\n");
             t.script.namedLines = {"LanguageFile=files\\nl.lang"};
         },
         "the language file \"files\\nl.lang\": line 4: the line is no UTF-8"},
        {"language file lacking a key",
         [](Compiler& t) {
             // Only the header lines are present, so a required key is reported missing.
             t.Put("project/files/nl.lang", "@tag=nl\n@langid=1043\n@name=Nederlands\n");
             t.script.namedLines = {"LanguageFile=files\\nl.lang"};
         },
         "the language file \"files\\nl.lang\": key \"caption.setup\": the key is missing"},
        {"language file with other placeholders",
         [](Compiler& t) {
             std::string english = ReadAll(fs::path(KOLVANE_LANGUAGES_DIR) / "en.lang");
             english.replace(english.find("@tag=en"), 7, "@tag=nl");
             // The 22 characters are "Where should {product}", and the edit renames the
             // placeholder the English text uses.
             english.replace(english.find("Where should {product}"), 22, "Where should {produkt}");
             t.Put("project/files/nl.lang", english);
             t.script.namedLines = {"LanguageFile=files\\nl.lang"};
         },
         "key \"destination.question\": the placeholders differ from English ({product})"},
        {"missing language file",
         [](Compiler& t) { t.script.namedLines = {"LanguageFile=files\\gone.lang"}; },
         "the language file \"files\\gone.lang\": cannot open"},
        {"language neither built in nor given",
         [](Compiler& t) { t.script.namedLines = {"Languages=en,xx"}; },
         "the line \"Languages=en,xx\" names the language \"xx\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the script, options and standard files, so each case starts from the same
        // project.
        SetUp();
        // An earlier setup at the default output path is part of the snapshot, so the comparison
        // below also shows whether a refusal changed or removed it.
        Put("project/out/Demo Product.exe", "an earlier setup");
        c.change(*this);
        // The script is written before the snapshot. CompileSetup is called directly instead of
        // Compile, which would write the script again.
        WriteAll(options.script, WriteProjectScript(script));
        const auto before = Snapshot(dir_);
        try {
            CompileSetup(options, report);
            ADD_FAILURE() << "compiled";
        } catch (const std::runtime_error& error) {
            // The text may stand anywhere in the message, because some messages start with the
            // script's path.
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
        EXPECT_EQ(Snapshot(dir_), before);
    }
}

TEST_F(Compiler, AnIconThatCannotGoInLeavesNoSetup) {
    // A resource table that points outside the file: the icon step refuses to edit it.
    testing::PeLayout layout;
    // The UTF-16 text of the preview resource's name is appended to the executable.
    layout.appended = std::string("P\0R\0E\0V\0I\0E\0W\0_\0B\0I\0G\0", 22);
    std::string program = testing::BuildPe(layout);
    program[2] = 'P';
    // The resource table is the third data directory, and each entry is 8 bytes. Its RVA is
    // replaced by little-endian bytes whose top byte is 0x7F, which points far outside the file.
    const uint64_t resourceTable = iconchanger::FixtureHeaders(false).dirs + 2 * 8;
    program.replace(resourceTable, 4, "\0\0\0\x7F", 4);
    Put("program.exe", program);
    WriteAll(options.script, WriteProjectScript(script));
    const auto before = Snapshot(dir_);
    // The refusal must come before anything is written, so no partial setup is left.
    EXPECT_THROW(CompileSetup(options, report), CompileRefusal);
    EXPECT_EQ(Snapshot(dir_), before);
}

}  // namespace
}  // namespace kolvane
