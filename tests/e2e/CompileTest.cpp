// Compiling: the refusal, the setup file with its package in order and its icon, and
// setups that carry exactly the project compiled, nothing left from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "BuilderSession.h"
#include "Driver.h"
#include "PackageReader.h"
#include "builder/CreateIds.h"

namespace kolvane::e2e {
namespace {

// The whole refusal text is compared, line breaks included.
constexpr char kRefusal[] =
    "Wrong file format not can be recorded.\r\n"
    "The format must have the initials '*.name_format' or, if there, must be blank.\r\n"
    "Application not compiled.";

// A builder whose setups go to <folder>out\ and whose file-type field lets them pass.
struct CompilingBuilder : Builder {
    // The base Builder starts the program before out and files are created, both as subfolders of
    // the builder's folder.
    explicit CompilingBuilder(const std::string& name)
        : Builder(FreshFolder(name)), out(FreshFolder(name + "\\out")), files(FreshFolder(name + "\\files")) {
        // The output folder is given without its trailing backslash, as the folder browser gives
        // it. Setup() joins names to out, which keeps the backslash.
        SetText((*this)[BuilderId::EditFolder], out.substr(0, out.size() - 1));
        // An empty file-type field lets compiling go on; the refusal test shows that the start
        // value "*.*" stops it.
        SetText((*this)[BuilderId::EditFormat], "");
    }
    // The setup is named after the product field at the moment of the call, so the start value
    // gives out + "My Product.exe".
    std::string Setup() const { return out + Field(BuilderId::EditProduct) + ".exe"; }
    // Suits only buttons that open a file dialog. Several names are passed quoted and
    // space-separated, as ChooseFiles takes them elsewhere.
    void Choose(ControlId button, const std::string& from, const std::string& names) const {
        Open(button);
        ChooseFiles(process, from, names);
    }
    std::string out;
    std::string files;
};

// Keeps the section names in package order, so a comparison checks names and order together.
std::vector<std::string> Names(const std::vector<PackagedSection>& package) {
    std::vector<std::string> names;
    for (const PackagedSection& section : package) names.push_back(section.name);
    return names;
}

// Each file slot gives two sections, its name then its content. For example, SlotNames(0, 2) is
// YOURFILENAME0, YOURFILE0, YOURFILENAME1, YOURFILE1.
std::vector<std::string> SlotNames(int first, int count) {
    std::vector<std::string> names;
    for (int slot = first; slot < first + count; ++slot) {
        names.push_back("YOURFILENAME" + std::to_string(slot));
        names.push_back("YOURFILE" + std::to_string(slot));
    }
    return names;
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Compile, IsRefusedForAnyFormatAndThenWritesAnEmptyFormatLine) {
    const std::string folder = FreshFolder("compile-refusal");
    const std::string out = FreshFolder("compile-refusal\\out");
    Builder builder(folder);
    SetText(builder[BuilderId::EditFolder], out);
    MessageBoxSeen refusal = Compile(builder);
    EXPECT_EQ(refusal.caption, "Error");
    EXPECT_EQ(refusal.text, kRefusal);
    // The refusal puts the focus on the file-type field.
    EXPECT_EQ(FocusedControl(builder.window), builder[BuilderId::EditFormat]);
    // The refusal comes before anything is written: no setup appears and the script stays empty.
    EXPECT_FALSE(FileExists(out + "\\My Product.exe"));
    EXPECT_EQ(ReadFileBytes(folder + "My Project.txt"), "");

    // With the initial icon text "My Icon" the setup is written with the builder's icon.
    SetText(builder[BuilderId::EditFormat], "");
    // With the field emptied, compiling goes on. The box reports only the icon, and the setup is
    // still written, as the checks below show.
    MessageBoxSeen done = Compile(builder);
    EXPECT_EQ(done.caption, "Warning");
    EXPECT_EQ(done.text, "Error creating icon.");
    const std::string setup = ReadFileBytes(out + "\\My Product.exe");
    // A written setup starts with "MZA", while the builder program in the folder keeps its own
    // "MZP" start, checked at the end.
    EXPECT_EQ(setup.substr(0, 3), "MZA");
    const std::string script = ReadFileBytes(folder + "My Project.txt");
    EXPECT_TRUE(script.ends_with("\r\nFormat=\r\n")) << script;
    // The empty GUID field got a GUID, which the script carries.
    const std::string guid = builder.Field(BuilderId::EditGUID);
    EXPECT_TRUE(std::regex_match(guid, kGuidPattern)) << guid;
    // The generated GUID appears in the script as a whole line.
    EXPECT_NE(script.find("\r\nGUID=" + guid + "\r\n"), std::string::npos) << script;
    EXPECT_EQ(ReadFileBytes(folder + "kolvane.exe").substr(0, 3), "MZP");
}

TEST(Compile, WritesTheProjectAsASetupWithItsPackageInOrder) {
    CompilingBuilder builder("compile-full");
    std::string quoted;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "file" + std::to_string(i) + ".dat";
        // Each file holds its own name followed by i × 100 bytes of 0xB6, so every slot's content
        // has its own length and a swapped slot would show.
        WriteFileBytes(builder.files + name, "content of " + name + std::string(i * 100, '\xB6'));
        quoted += "\"" + name + "\" ";
    }
    WriteFileBytes(builder.files + "big.bmp", Fixture("pictures/big.bmp"));
    WriteFileBytes(builder.files + "small.jpg", Fixture("pictures/small.jpg"));
    WriteFileBytes(builder.files + "setup.ico", Fixture("pictures/setup.ico"));
    builder.Choose(BuilderId::ButInsert, builder.files, quoted);
    builder.Choose(BuilderId::ButImageBig, builder.files, "big.bmp");
    builder.Choose(BuilderId::ButImageSmall, builder.files, "small.jpg");
    builder.Choose(BuilderId::ButIcon, builder.files, "setup.ico");

    MessageBoxSeen done = Compile(builder);
    EXPECT_EQ(done.caption, "Information");
    EXPECT_EQ(done.text, "Software compiled successful!");

    const std::string setup = ReadFileBytes(builder.Setup());
    EXPECT_EQ(setup.substr(0, 3), "MZA");
    const std::vector<PackagedSection> package = ReadPackage(setup);
    // Pictures come first, then one name and content pair per listed file, then the script's name
    // and content: 2 + 6 × 2 + 2 = 16 sections. The picture sections are named after the chosen
    // files' types, here BMP and JPG.
    EXPECT_EQ(Names(package), Concat({{"BMP0", "JPG1"}, SlotNames(0, 6), {"SCRIPTFILENAME0", "SCRIPTFILE0"}}));
    ASSERT_EQ(package.size(), 16u);
    EXPECT_EQ(package[0].payload, Fixture("pictures/big.bmp"));
    EXPECT_EQ(package[1].payload, Fixture("pictures/small.jpg"));
    // Slot i − 1 sits at indexes 2i and 2i + 1. For i = 1, package[2] holds "file1.dat" and
    // package[3] that file's bytes; the name payload is reused to find the file on disk.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(package[2 * i].payload, "file" + std::to_string(i) + ".dat");
        EXPECT_EQ(package[2 * i + 1].payload, ReadFileBytes(builder.files + package[2 * i].payload));
    }
    // The script travels last under its file name, with the content the script has on disk after
    // compiling, so compiling writes the script before packing it.
    EXPECT_EQ(package[14].payload, "My Project.txt");
    EXPECT_EQ(package[15].payload, ReadFileBytes(builder.folder + "My Project.txt"));
    EXPECT_EQ(ReadFileBytes(builder.folder + "kolvane.exe").substr(0, 3), "MZP");

    // Left for the oracle check that runs after this program: pefile and wrestool.
    const std::string oracle = FreshFolder("oracle");
    WriteFileBytes(oracle + "setup.exe", setup);
    WriteFileBytes(oracle + "setup.ico", Fixture("pictures/setup.ico"));

    // The compiled setup runs and opens its wizard with no other visible window, such as an error
    // box. Closing the wizard ends it with exit code 0.
    Process installer(builder.Setup());
    HWND wizard = installer.WaitForWindow("TFormInstall");
    EXPECT_EQ(installer.VisibleWindows(), std::vector<HWND>{wizard}) << installer.DescribeWindows();
    PostMessageA(wizard, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer.WaitForExit(), 0u);
}

TEST(Compile, SixtySixFilesWriteSixtySixSlots) {
    CompilingBuilder builder("compile-66");
    std::string quoted;
    for (int i = 0; i < 66; ++i) {
        // The names run from f0.txt to f65.txt, and each file holds its own name.
        const std::string name = "f" + std::to_string(i).append(".txt");
        WriteFileBytes(builder.files + name, name);
        quoted += "\"" + name + "\" ";
    }
    builder.Choose(BuilderId::ButInsert, builder.files, quoted);
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");
    const std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(builder.Setup()));
    // All 66 files get slots 0 to 65, 132 sections ahead of the script's two.
    EXPECT_EQ(Names(package), Concat({SlotNames(0, 66), {"SCRIPTFILENAME0", "SCRIPTFILE0"}}));
}

TEST(Compile, EachSetupServesExactlyTheProjectBeingCompiled) {
    CompilingBuilder builder("compile-exact");
    const std::string& files = builder.files;
    WriteFileBytes(files + "first.bmp", Fixture("pictures/big.bmp"));
    WriteFileBytes(files + "second.jpg", Fixture("pictures/small.jpg"));
    WriteFileBytes(files + "a.txt", "a");
    WriteFileBytes(files + "b.txt", "b");
    WriteFileBytes(files + "c.txt", "c");

    // A big image chosen twice: only the second travels.
    builder.Choose(BuilderId::ButImageBig, files, "first.bmp");
    // Choosing a second big image replaces the first, so only "second.jpg" travels. Its section is
    // JPG0, named after the file's type rather than the field.
    builder.Choose(BuilderId::ButImageBig, files, "second.jpg");
    builder.Choose(BuilderId::ButInsert, files, "\"a.txt\" \"b.txt\"");
    Compile(builder);
    std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(builder.Setup()));
    EXPECT_EQ(Names(package), Concat({{"JPG0"}, SlotNames(0, 2), {"SCRIPTFILENAME0", "SCRIPTFILE0"}}));
    EXPECT_EQ(package[0].payload, Fixture("pictures/small.jpg"));

    // Other files compiled next: none of the earlier slots or scripts remain.
    SelectListViewItems(builder[BuilderId::ListView1], {0, 1});
    builder.Press(BuilderId::ButDelete);
    builder.Choose(BuilderId::ButInsert, files, "c.txt");
    Compile(builder);
    package = ReadPackage(ReadFileBytes(builder.Setup()));
    // One slot remains. With JPG0 at index 0 and YOURFILENAME0 at 1, package[2] is the content of
    // "c.txt".
    EXPECT_EQ(Names(package), Concat({{"JPG0"}, SlotNames(0, 1), {"SCRIPTFILENAME0", "SCRIPTFILE0"}}));
    EXPECT_EQ(package[2].payload, "c");
    EXPECT_EQ(package.back().payload, ReadFileBytes(builder.folder + "My Project.txt"));

    // Another project opened: its pictures and license replace the first project's.
    WriteFileBytes(files + "terms.txt", "license terms");
    // The script to open is written into the builder's own folder. Its product "Other Product"
    // names the setup read below.
    WriteFileBytes(builder.folder + "Other.txt",
                   Lines({"Project=Other", "Folder=" + builder.out.substr(0, builder.out.size() - 1),
                          "Product=Other Product", "Version=2", "Manuf=M", "CountFiles=1", files + "b.txt",
                          "ShortCut=", "start=0", "desktop=0", "startup=0", "Icon=", "ImageSetup=" + files + "first.bmp",
                          "ImageSmall=", "License=" + files + "terms.txt", "Destination=C:\\O\\", "Size=1 bytes",
                          "GUID={00000000-0000-0000-0000-000000000001}", "Format="}));
    builder.Open(BuilderId::ButProject);
    ChooseFiles(builder.process, builder.folder, "Other.txt");
    Compile(builder);
    package = ReadPackage(ReadFileBytes(builder.out + "Other Product.exe"));
    EXPECT_EQ(Names(package),
              Concat({{"BMP0", "LICENSE0"}, SlotNames(0, 1), {"SCRIPTFILENAME0", "SCRIPTFILE0"}}));
    // Here index 0 is first.bmp as BMP0, 1 is the license, 2 and 3 are the slot for "b.txt", and 4
    // is the script's name.
    EXPECT_EQ(package[0].payload, Fixture("pictures/big.bmp"));
    EXPECT_EQ(package[1].payload, "license terms");
    EXPECT_EQ(package[3].payload, "b");
    EXPECT_EQ(package[4].payload, "Other.txt");
}

TEST(Compile, AFailedCompileLeavesTheEarlierSetupAsItWas) {
    CompilingBuilder builder("compile-failed");
    WriteFileBytes(builder.files + "a.txt", "a");
    // The second file is 200,000 bytes, so the unreadable third entry is met after real content
    // has been read.
    WriteFileBytes(builder.files + "b.bin", std::string(200'000, 'b'));
    builder.Choose(BuilderId::ButInsert, builder.files, "\"a.txt\" \"b.bin\"");
    // This compile writes the setup that the later failures must leave as it is.
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");
    const std::string earlier = ReadFileBytes(builder.Setup());

    // Half-way through, a project file cannot be read: this one fails every read.
    WriteFileBytes(builder.folder + "Failing.txt",
                   Lines({"Project=Failing",
                          "Folder=" + builder.out.substr(0, builder.out.size() - 1),
                          "Product=My Product",
                          "Version=2",
                          "Manuf=M",
                          "CountFiles=3",
                          builder.files + "a.txt",
                          builder.files + "b.bin",
                          "Z:\\proc\\self\\mem",
                          "ShortCut=",
                          "start=0",
                          "desktop=0",
                          "startup=0",
                          "Icon=",
                          "ImageSetup=",
                          "ImageSmall=",
                          "License=",
                          "Destination=C:\\F\\",
                          "Size=",
                          "GUID={00000000-0000-0000-0000-000000000014}",
                          "Format="}));
    builder.Choose(BuilderId::ButProject, builder.folder, "Failing.txt");
    // Opening the project lists all three paths, so the unreadable one is met only while
    // compiling.
    ASSERT_EQ(ListBoxItems(builder[BuilderId::ListBox1]).size(), 3u);
    MessageBoxSeen failed = Compile(builder);
    EXPECT_EQ(failed.caption, "Warning");
    EXPECT_EQ(failed.text, "Error creating exe file.");
    EXPECT_TRUE(ReadFileBytes(builder.Setup()) == earlier);
    // Only the earlier setup is in the output folder, so nothing partly written is left beside it.
    EXPECT_EQ(FilesIn(builder.out), std::vector<std::string>{"My Product.exe"});

    // Or the finished setup cannot take the earlier one's place: a program holds it open.
    SelectListViewItems(builder[BuilderId::ListView1], {2});
    builder.Press(BuilderId::ButDelete);
    // The handle shares only reading, so while it is open the setup cannot be written, renamed or
    // deleted, and the new setup cannot take its place.
    HANDLE held = CreateFileA(builder.Setup().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    failed = Compile(builder);
    // The handle is closed only after the compile has returned, so the whole compile ran against
    // the held file.
    CloseHandle(held);
    EXPECT_EQ(failed.text, "Error creating exe file.");
    EXPECT_TRUE(ReadFileBytes(builder.Setup()) == earlier);
    EXPECT_EQ(FilesIn(builder.out), std::vector<std::string>{"My Product.exe"});

    // The next compile replaces it whole.
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");
    const std::vector<PackagedSection> package = ReadPackage(ReadFileBytes(builder.Setup()));
    // The "Version=2" line shows that the setup now carries the Failing project's script.
    EXPECT_NE(package.back().payload.find("\r\nVersion=2\r\n"), std::string::npos);
    EXPECT_EQ(FilesIn(builder.out), std::vector<std::string>{"My Product.exe"});
}

// A running setup's file can be renamed but not deleted: compiling over it sets it aside
// under a hidden name, which must not stay for good once that setup has ended.
TEST(Compile, ASetupThatRanDuringACompileLeavesNothingBehindAfterTheNext) {
    CompilingBuilder builder("compile-over-running");
    WriteFileBytes(builder.files + "a.txt", "a");
    builder.Choose(BuilderId::ButInsert, builder.files, "\"a.txt\"");
    Compile(builder);
    {
        // The block bounds the running setup, so it has ended before the final compile.
        Process running(builder.Setup());
        HWND wizard = running.WaitForWindow("TFormInstall");
        Compile(builder);
        const std::vector<std::string> whileRunning = FilesIn(builder.out);
        // Two files remain: the new setup and the old one set aside under a name that starts with
        // "." and the setup's name and ends with ".tmp.old".
        EXPECT_EQ(whileRunning.size(), 2u);
        EXPECT_TRUE(whileRunning.front().starts_with(".My Product.exe.") &&
                    whileRunning.front().ends_with(".tmp.old"))
            << whileRunning.front();
        PostMessageA(wizard, WM_CLOSE, 0, 0);
        EXPECT_EQ(running.WaitForExit(), 0u);
    }
    // With nothing running from it, the next compile removes the set-aside file and leaves only
    // the setup.
    Compile(builder);
    EXPECT_EQ(FilesIn(builder.out), std::vector<std::string>{"My Product.exe"});
    EXPECT_EQ(ReadFileBytes(builder.Setup()).substr(0, 3), "MZA");
}

TEST(Compile, AListedFileThatCompilingWritesIsNamedAndNothingIsWritten) {
    CompilingBuilder builder("compile-self");
    WriteFileBytes(builder.files + "a.txt", "a");
    builder.Choose(BuilderId::ButInsert, builder.files, "a.txt");
    EXPECT_EQ(Compile(builder).text, "Error creating icon.");
    const std::string setup = builder.Setup();
    const std::string script = builder.folder + "My Project.txt";
    // The setup and script from this successful compile are what a refused compile must keep
    // unchanged.
    const std::string earlierSetup = ReadFileBytes(setup);
    const std::string earlierScript = ReadFileBytes(script);

    struct Case {
        std::string folder, name;  // where the listed file lies
        std::string what;          // how the message tells it
    };
    // Each case lists a file that compiling itself writes: the setup in out, and the project's
    // script in the builder's folder.
    const Case cases[] = {
        {builder.out, "My Product.exe", "is the setup that compiling writes"},
        {builder.folder, "My Project.txt", "is the project's script, which compiling writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builder.Choose(BuilderId::ButInsert, c.folder, c.name);
        ASSERT_EQ(ListBoxItems(builder[BuilderId::ListBox1]).back(), c.folder + c.name);
        // Changing the version means any compile that did write would change the script, so an
        // unchanged script shows nothing was written.
        SetText(builder[BuilderId::EditVersion], "2");
        MessageBoxSeen refused = Compile(builder);
        EXPECT_EQ(refused.caption, "Error");
        // The message quotes the full path and says it is in the file list, and the next check
        // looks for the reason given.
        EXPECT_NE(refused.text.find("\"" + c.folder + c.name + "\" is in the project's file list"),
                  std::string::npos)
            << refused.text;
        EXPECT_NE(refused.text.find(c.what), std::string::npos) << refused.text;
        EXPECT_TRUE(ReadFileBytes(setup) == earlierSetup);
        EXPECT_EQ(ReadFileBytes(script), earlierScript);
        EXPECT_EQ(FilesIn(builder.out), std::vector<std::string>{"My Product.exe"});
        // Row 1 is the file added in this case; removing it leaves only "a.txt" for the next case.
        SelectListViewItems(builder[BuilderId::ListView1], {1});
        builder.Press(BuilderId::ButDelete);
    }
}

TEST(Compile, TheCommandLineCompilerWritesTheSetupTheBuilderWrites) {
    const char* tool = std::getenv("KOLVANE_COMPILE_TOOL");
    if (!tool || !*tool) GTEST_SKIP() << "KOLVANE_COMPILE_TOOL names no kolvane-compile";

    CompilingBuilder builder("compile-tool");
    const std::string& files = builder.files;
    WriteFileBytes(files + "a.txt", "alpha");
    WriteFileBytes(files + "b.dat", std::string(5000, '\xB6'));
    WriteFileBytes(files + "big.bmp", Fixture("pictures/big.bmp"));
    WriteFileBytes(files + "small.jpg", Fixture("pictures/small.jpg"));
    WriteFileBytes(files + "setup.ico", Fixture("pictures/setup.ico"));
    WriteFileBytes(files + "terms.txt", "license terms");
    // Besides a value for every field, the script carries a "Languages" line that the window has
    // no field for.
    WriteFileBytes(builder.folder + "Same.txt",
                   Lines({"Project=Same",
                          "Folder=" + builder.out.substr(0, builder.out.size() - 1),
                          "Product=Same Product",
                          "Version=2.5",
                          "Manuf=M",
                          "CountFiles=2",
                          files + "a.txt",
                          files + "b.dat",
                          "ShortCut=" + files + "a.txt",
                          "start=1",
                          "desktop=1",
                          "startup=0",
                          "Icon=" + files + "setup.ico",
                          "ImageSetup=" + files + "big.bmp",
                          "ImageSmall=" + files + "small.jpg",
                          "License=" + files + "terms.txt",
                          "Destination=C:\\Same\\",
                          "Size=4.89 KB",
                          "GUID={00000000-0000-0000-0000-0000000000AB}",
                          "Format=*.same",
                          "Languages=en,de"}));
    builder.Open(BuilderId::ButProject);
    ChooseFiles(builder.process, builder.folder, "Same.txt");
    // Opening the script first makes the builder load it and then rewrite it during the compile.
    EXPECT_EQ(Compile(builder).text, "Software compiled successful!");
    const std::string fromBuilder = ReadFileBytes(builder.Setup());
    // The window has no field for the named line, and the script keeps it.
    EXPECT_TRUE(ReadFileBytes(builder.folder + "Same.txt").ends_with("Format=*.same\r\nLanguages=en,de\r\n"));

    // The tool packs the script as it stands, and the pictures and the license as opening
    // the project packs them. The builder has just opened this project and written its
    // script by compiling, so both setups are made of the same program, script, icon,
    // pictures, license and files, in the same order: they are meant to be equal.
    const std::string cli = FreshFolder("compile-tool\\cli");
    const std::string setup = cli + "setup.exe";
    // The command runs in the cli folder. Every Windows path is turned into its Unix form with
    // UnixPath and quoted with ShellQuoted, and KOLVANE_PROGRAM is passed as the stub.
    const auto [status, errors] =
        RunLinux(cli, ShellQuoted(tool) + " " + ShellQuoted(UnixPath(builder.folder + "Same.txt")) +
                          " --stub " + ShellQuoted(UnixPath(std::getenv("KOLVANE_PROGRAM"))) +
                          " --drive Z=/ -o " + ShellQuoted(UnixPath(setup)));
    // The status comes back as text; anything but "0" stops the test and shows the tool's error
    // output.
    ASSERT_EQ(status, "0") << errors;
    EXPECT_EQ(errors, "");
    const std::string fromTool = ReadFileBytes(setup);
    // std::mismatch finds the first byte where the two setups part, which the failure message
    // reports.
    const auto differ =
        std::mismatch(fromTool.begin(), fromTool.end(), fromBuilder.begin(), fromBuilder.end());
    EXPECT_TRUE(fromTool == fromBuilder)
        << "sizes " << fromTool.size() << " and " << fromBuilder.size()
        << ", first difference at byte " << (differ.first - fromTool.begin());

    // The tool's setup also starts with only its wizard visible and exits with 0 when the wizard
    // is closed.
    Process installer(setup);
    HWND wizard = installer.WaitForWindow("TFormInstall");
    EXPECT_EQ(installer.VisibleWindows(), std::vector<HWND>{wizard}) << installer.DescribeWindows();
    PostMessageA(wizard, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer.WaitForExit(), 0u);
}

}  // namespace
}  // namespace kolvane::e2e
