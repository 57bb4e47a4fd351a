// What a setup and an uninstaller, running with an administrator's rights, refuse to do
// for a planted library, a crafted project or an odd folder: each run leaves everything
// outside its own files as it was. Crafted projects are made by editing the script inside
// a compiled setup, since the builder refuses them.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BuilderSession.h"
#include "Driver.h"
#include "PackageReader.h"
#include "SetupMaker.h"
#include "support/RegistryTree_win.h"

namespace kolvane::e2e {
namespace {

using testing_support::ReadTree;
using testing_support::RegistryTree;

constexpr char kUninstallList[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kLoadedMarker[] = "planted-library-loaded.txt";

// Runs the program to its end; its exit code.
DWORD RunToEnd(const std::string& program, const std::string& arguments) {
    Process process(program, arguments);
    const std::optional<DWORD> exitCode = process.WaitForExit(60s);
    EXPECT_TRUE(exitCode) << process.DescribeWindows();
    return exitCode.value_or(static_cast<DWORD>(-1));
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('\\') + 1);
}

Project OneFile() {
    Project project;
    project.files = {{"App.exe", "app"}};
    project.startMenu = false;
    project.desktop = false;
    return project;
}

void ForgetTestEntry() {
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, std::string(kUninstallList) + "\\" + kTestGuid);
}

// Wine loads a library beside a program only when told to prefer it for that program.
class NativeFirst {
  public:
    explicit NativeFirst(const std::string& program)
        : key_("Software\\Wine\\AppDefaults\\" + program) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr);
        const char order[] = "native,builtin";
        RegSetValueExA(key, "riched20", 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                       sizeof order);
        RegCloseKey(key);
    }
    ~NativeFirst() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

  private:
    std::string key_;
};

void PlantLibraryIn(const std::string& folder) {
    WriteFileBytes(folder + "riched20.dll", ReadFileBytes(KOLVANE_PLANTED_LIBRARY));
}

// The control: a program of the same file name, in a folder of its own beside a planted
// copy, that loads the library by its bare name under the same override, loads the planted
// copy. Without it an override Wine does not apply would let the test pass whatever the
// program's search order.
void ExpectABareNameLoadTakesThePlantedLibrary(const std::string& programName) {
    const std::string folder =
        FreshFolder("planted-control\\" + programName.substr(0, programName.find('.')));
    PlantLibraryIn(folder);
    WriteFileBytes(folder + programName, ReadFileBytes(KOLVANE_BARE_NAME_LOADER));
    EXPECT_EQ(RunToEnd(folder + programName, ""), 0u) << programName;
    EXPECT_TRUE(FileExists(folder + kLoadedMarker)) << programName;
}

// Wine has no protected list of system libraries, so a program that searched its own
// folder first would load the planted one here, as Windows would for a library not on
// that list.
TEST(Security, ALibraryPlantedBesideTheBuilderTheSetupOrTheUninstallerIsNeverLoaded) {
    const std::string builderFolder = FreshFolder("planted-builder");
    PlantLibraryIn(builderFolder);
    {
        NativeFirst nativeFirst("kolvane.exe");
        ExpectABareNameLoadTakesThePlantedLibrary("kolvane.exe");
        Builder builder(builderFolder);
        Sync(builder.window);
    }
    EXPECT_FALSE(FileExists(builderFolder + kLoadedMarker)) << "the builder";

    const CompiledSetup setup = MakeSetup("planted", OneFile());
    const std::string setupFolder = FolderOf(setup.path);
    const std::string dest = OnSecondDrive(FreshFolder("planted\\dest"));
    PlantLibraryIn(setupFolder);
    {
        NativeFirst nativeFirst("My Product.exe");
        ExpectABareNameLoadTakesThePlantedLibrary("My Product.exe");
        EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    }
    EXPECT_FALSE(FileExists(setupFolder + kLoadedMarker)) << "the setup";
    EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "app");

    PlantLibraryIn(dest);
    {
        NativeFirst nativeFirst("Uninstall0.exe");
        ExpectABareNameLoadTakesThePlantedLibrary("Uninstall0.exe");
        EXPECT_EQ(RunToEnd(dest + "Uninstall0.exe", "/S"), 0u);
    }
    EXPECT_FALSE(FileExists(dest + kLoadedMarker)) << "the uninstaller";
    EXPECT_FALSE(FileExists(dest + "App.exe"));
    ForgetTestEntry();
}

TEST(Security, AFileLineAimingTwoFoldersUpIsNotRemovedAndTheLogNamesIt) {
    Project project = OneFile();
    project.files.push_back({"b.txt", "b"});
    const CompiledSetup setup = MakeSetup("climb", project);
    const std::string line = "x\\..//..//victim.txt";
    EditScript(setup.path, {{setup.files + "b.txt\r\n", line + "\r\n"}});
    const std::string root = OnSecondDrive(FreshFolder("climb\\root"));
    const std::string dest = root + "one\\two\\";
    WriteFileBytes(root + "victim.txt", "victim");

    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    const std::string log = root + "uninstall.log";
    RunToEnd(dest + "Uninstall0.exe", "/S /LOG=" + log);
    EXPECT_EQ(ReadFileBytes(root + "victim.txt"), "victim");
    const std::string logged = ReadFileBytes(log);
    EXPECT_NE(logged.find("Warning: The file \"" + line +
                          "\" was not removed: its name is not a plain file name."),
              std::string::npos)
        << logged;
    EXPECT_FALSE(FileExists(dest + "App.exe"));
    ForgetTestEntry();
}

TEST(Security, AShortcutClimbingOutOfItsShellFolderMakesAndRemovesNoLink) {
    Project project = OneFile();
    project.shortCut = "App.exe";
    project.desktop = true;
    const CompiledSetup setup = MakeSetup("climb-link", project);
    const std::string shortCut = "C:\\src\\..//..//climbed.exe";
    EditScript(setup.path, {{"ShortCut=" + setup.files + "App.exe", "ShortCut=" + shortCut}});
    const std::string folder = OnSecondDrive(FreshFolder("climb-link\\root"));
    const std::string dest = folder + "one\\two\\";
    // Where the link would land: two folders above the desktop.
    char outside[MAX_PATH];
    GetFullPathNameA((UserShellFolder("Desktop") + "\\..\\..\\climbed.lnk").c_str(), MAX_PATH,
                     outside, nullptr);
    DeleteFileA(outside);

    const std::string log = folder + "setup.log";
    EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 3u);
    EXPECT_FALSE(FileExists(outside));
    const std::string refusal =
        "the shortcut \"" + shortCut +
        "\" has no plain file name after its last \"\\\": \"..//..//climbed.exe\".";
    EXPECT_NE(ReadFileBytes(log).find("Warning: No link was made: " + refusal), std::string::npos)
        << ReadFileBytes(log);

    // The uninstaller removes nothing there either, even where the file it names exists.
    WriteFileBytes(outside, "someone's link");
    WriteFileBytes(folder + "climbed.exe", "someone's program");
    RunToEnd(dest + "Uninstall0.exe", "/S /LOG=" + log);
    EXPECT_EQ(ReadFileBytes(outside), "someone's link");
    EXPECT_NE(ReadFileBytes(log).find("Warning: No link was removed: " + refusal),
              std::string::npos)
        << ReadFileBytes(log);
    DeleteFileA(outside);
    ForgetTestEntry();
}

TEST(Security, ASetupWithoutAProgramToLinkMakesNoLinkWhereverLinksAreAskedFor) {
    Project project = OneFile();
    project.startMenu = true;
    project.desktop = true;
    const CompiledSetup setup = MakeSetup("no-link", project);
    const std::string dest = OnSecondDrive(FreshFolder("no-link\\dest"));
    const std::string links[] = {UserShellFolder("Programs") + "\\.lnk",
                                 UserShellFolder("Desktop") + "\\.lnk"};
    for (const std::string& link : links) DeleteFileA(link.c_str());

    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    for (const std::string& link : links) EXPECT_FALSE(FileExists(link)) << link;
    EXPECT_EQ(RunToEnd(dest + "Uninstall0.exe", "/S"), 0u);
    EXPECT_FALSE(FileExists(dest + "App.exe"));
    ForgetTestEntry();
}

TEST(Security, AFileTypeOfWindowsOrReachingIntoAnotherKeyLeavesTheWholeClassesTreeAsItWas) {
    Project project = OneFile();
    project.shortCut = "App.exe";
    project.format = "*.kol";
    const CompiledSetup setup = MakeSetup("file-type", project);
    const std::string intact = ReadFileBytes(setup.path);
    const std::string dest = OnSecondDrive(FreshFolder("file-type\\dest"));
    const std::pair<const char*, const char*> cases[] = {
        {"*.exe", "Windows runs or opens such files itself"},
        {"*.txt\\shell",
         "its extension is empty or holds other than ASCII letters, digits, \"_\" and \"-\""},
    };
    for (const auto& [format, reason] : cases) {
        SCOPED_TRACE(format);
        WriteFileBytes(setup.path, intact);
        EditScript(setup.path, {{"Format=*.kol", std::string("Format=") + format}});
        const std::optional<RegistryTree> before = ReadTree(HKEY_CLASSES_ROOT, "");
        const std::string log = dest + "setup.log";
        DeleteFileA(log.c_str());
        // The rest of the installation is made, and what was left out is said.
        EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 3u);
        EXPECT_TRUE(ReadTree(HKEY_CLASSES_ROOT, "") == before);
        EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "app");
        EXPECT_NE(
            ReadFileBytes(log).find("Warning: The file type was not registered: the file type \"" +
                                    std::string(format) + "\" is refused: " + reason + "."),
            std::string::npos)
            << ReadFileBytes(log);
    }
    ForgetTestEntry();
}

// The type's files open with the installed program: a project that names none to install
// (which the builder refuses) gets no type, and the log says so; the installation itself
// succeeds.
TEST(Security, AFileTypeWithoutAProgramToOpenItIsLeftOutAndSaid) {
    const CompiledSetup setup = MakeSetup("type-without-program", OneFile());
    EditScript(setup.path, {{"Format=", "Format=*.Kvn"}});
    const std::string dest = OnSecondDrive(FreshFolder("type-without-program\\dest"));
    const std::optional<RegistryTree> before = ReadTree(HKEY_CLASSES_ROOT, "");
    const std::string log = dest + "setup.log";

    EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 0u);
    EXPECT_TRUE(ReadTree(HKEY_CLASSES_ROOT, "") == before);
    EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "app");
    EXPECT_NE(ReadFileBytes(log).find("Warning: The file type \"*.Kvn\" was not registered: this "
                                      "setup names no installed program to open such files."),
              std::string::npos)
        << ReadFileBytes(log);
    ForgetTestEntry();
}

// Windows ends a name at U+0000, so "*.exe" + U+0000 + "x" would pass as an extension of its
// own and be registered as ".exe" for every user. The builder refuses to load such a script,
// and a setup that carries one refuses to install, each naming the line.
TEST(Security, AZeroCharacterInTheFileTypeIsRefusedByTheBuilderAndTheSetup) {
    const std::string refusal =
        "line 19 holds the control character U+0000 after \"Format=*.exe\".";
    const std::string zeroFormat("Format=*.exe\0x", 14);
    Project project = OneFile();
    project.shortCut = "App.exe";
    project.format = "*.kol";
    const CompiledSetup setup = MakeSetup("zero-type", project);

    // The builder, on the script that compiled the setup.
    const std::string script = setup.folder + "My Project.txt";
    std::string text = ReadFileBytes(script);
    text.replace(text.find("Format=*.kol"), 12, zeroFormat);
    WriteFileBytes(script, text);
    CopyProgram(setup.folder);
    Process builder(setup.folder + "kolvane.exe");
    const MessageBoxSeen box = WaitForMessageBox(builder);
    EXPECT_TRUE(box.text.ends_with("My Project.txt\". Its " + refusal)) << box.text;
    Press(box);
    PostMessageA(builder.WaitForWindow("TFormCreating", kBuilderCaption), WM_CLOSE, 0, 0);
    EXPECT_EQ(builder.WaitForExit(), 0u);

    // A setup made anyway.
    EditScript(setup.path, {{"Format=*.kol", zeroFormat}});
    const std::string dest = OnSecondDrive(FreshFolder("zero-type\\dest"));
    const std::string log = setup.folder + "setup.log";
    const std::optional<RegistryTree> before = ReadTree(HKEY_CLASSES_ROOT, "");
    EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 4u);
    EXPECT_TRUE(ReadTree(HKEY_CLASSES_ROOT, "") == before);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    EXPECT_NE(ReadFileBytes(log).find(". Its " + refusal + "\r\n"), std::string::npos)
        << ReadFileBytes(log);
}

TEST(Security, AGuidNamingAnotherProgramsEntryLeavesTheWholeUninstallListAsItWas) {
    const std::string other = std::string(kUninstallList) + "\\OtherApp";
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, other.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                    nullptr, &key, nullptr);
    for (const auto& [name, value] :
         {std::pair<const char*, std::string>{"DisplayName", "Other App 2.0"},
          {"UnInstallString", "\"C:\\Other App\\uninstall.exe\""}})
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);

    const CompiledSetup setup = MakeSetup("other-guid", OneFile());
    EditScript(setup.path, {{std::string("GUID=") + kTestGuid, "GUID=OtherApp"}});
    const std::string dest = OnSecondDrive(FreshFolder("other-guid\\dest"));
    const std::optional<RegistryTree> before = ReadTree(HKEY_LOCAL_MACHINE, kUninstallList);
    ASSERT_TRUE(before && before->keys.contains("OtherApp"));

    const std::string log = dest + "setup.log";
    EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 3u);
    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, kUninstallList) == before);
    EXPECT_NE(ReadFileBytes(log).find(
                  "Warning: This setup was not entered in the list of installed programs: "
                  "the GUID \"OtherApp\" is not in the registry form "
                  "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}."),
              std::string::npos)
        << ReadFileBytes(log);
    RunToEnd(dest + "Uninstall0.exe", "/S");
    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, kUninstallList) == before);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, other);
}

// The command interpreter expands "%" in a batch file: an unescaped one in the folder's
// name would make the batch delete a file of the shortened name, elsewhere.
TEST(Security, AFolderWithAPercentAndABlankLosesItsUninstallerAndNothingElse) {
    const CompiledSetup setup = MakeSetup("percent", OneFile());
    const std::string root = OnSecondDrive(FreshFolder("percent\\root"));
    const std::string dest = root + "100% Pure\\";
    const std::string decoy = root + "100 Pure\\";
    CreateDirectoryA(decoy.c_str(), nullptr);
    WriteFileBytes(decoy + "Uninstall0.exe", "someone else's");

    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    ASSERT_TRUE(FileExists(dest + "Uninstall0.exe"));
    EXPECT_EQ(RunToEnd(dest + "Uninstall0.exe", "/S"), 0u);
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(decoy + "Uninstall0.exe"), "someone else's");
    EXPECT_EQ(FilesIn(decoy), std::vector<std::string>{"Uninstall0.exe"});
    ForgetTestEntry();
}

TEST(Security, TheScriptCopyIsNeverWrittenThroughASecondNameOrInPlaceOfAFolder) {
    const CompiledSetup setup = MakeSetup("script-copy", OneFile());
    std::string name;
    for (const PackagedSection& section : ReadPackage(ReadFileBytes(setup.path)))
        if (section.name == "SCRIPTFILENAME0") name = section.payload;
    ASSERT_FALSE(name.empty());
    char temp[MAX_PATH];
    const std::string copy = std::string(temp, GetTempPathA(MAX_PATH, temp)) + name;
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(copy.c_str());
    const std::string folder = OnSecondDrive(FreshFolder("script-copy\\victim"));
    const std::string dest = OnSecondDrive(FreshFolder("script-copy\\dest"));
    WriteFileBytes(folder + "victim.txt", "victim");

    // A second name of another file, as anyone may leave in a shared temporary folder.
    ASSERT_TRUE(CreateHardLinkA(copy.c_str(), (folder + "victim.txt").c_str(), nullptr));
    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    EXPECT_EQ(ReadFileBytes(folder + "victim.txt"), "victim");
    EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "app");
    DeleteFileA(copy.c_str());

    // A folder of that name: nothing reads the copy back, so the setup goes on without it.
    ASSERT_TRUE(CreateDirectoryA(copy.c_str(), nullptr));
    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    EXPECT_EQ(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              DWORD{FILE_ATTRIBUTE_DIRECTORY});
    RemoveDirectoryA(copy.c_str());
    ForgetTestEntry();
}

// The setup writes its links with an administrator's rights into folders the user's
// registry names: a name there that the link cannot be written at, or that another file
// holds a second name of, undoes the run and is never written through.
TEST(Security, ALinkThatCannotBeWrittenUndoesTheRunAndNothingIsWrittenThroughItsName) {
    Project project = OneFile();
    project.shortCut = "App.exe";
    project.desktop = true;
    const CompiledSetup setup = MakeSetup("link-name", project);
    const std::string work = OnSecondDrive(FreshFolder("link-name\\work"));
    const std::string link = UserShellFolder("Desktop") + "\\app.lnk";
    WriteFileBytes(work + "victim.txt", "victim");
    const std::pair<const char*, std::function<bool()>> plants[] = {
        {"a folder", [&] { return CreateDirectoryA(link.c_str(), nullptr) != FALSE; }},
        {"a second name",
         [&] {
             return CreateHardLinkA(link.c_str(), (work + "victim.txt").c_str(), nullptr) != FALSE;
         }},
    };
    ForgetTestEntry();
    const std::optional<RegistryTree> before = ReadTree(HKEY_LOCAL_MACHINE, kUninstallList);
    for (const auto& [what, plant] : plants) {
        SCOPED_TRACE(what);
        const std::string dest = OnSecondDrive(FreshFolder("link-name\\dest"));
        const std::string log = work + "setup.log";
        DeleteFileA(log.c_str());
        DeleteFileA(link.c_str());
        ASSERT_TRUE(plant()) << GetLastError();
        EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 3u);
        const std::string logged = ReadFileBytes(log);
        EXPECT_NE(logged.find("The link \"" + link + "\" was not made: "), std::string::npos)
            << logged;
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
        EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, kUninstallList) == before);
        EXPECT_EQ(ReadFileBytes(work + "victim.txt"), "victim");
        RemoveDirectoryA(link.c_str());
        DeleteFileA(link.c_str());
    }
    ForgetTestEntry();
}

// Wine keeps no access list on a folder: it turns the one a folder is created with into
// the folder's Unix mode, and reads that back. A folder that other users may read shows
// an entry for Everyone; one made with the setup's list, which lets only Administrators,
// SYSTEM and Users in, shows none, since Wine has no Users group.
TEST(Security, WineKeepsNoFolderAccessList_ItsModeShowsTheFoldersTheSetupMakesAreClosedToOthers) {
    const CompiledSetup setup = MakeSetup("access-list", OneFile());
    const std::string outside = OnSecondDrive(FreshFolder("access-list\\outside"));
    const std::string dest = outside + "made\\deeper\\";
    ASSERT_NE(AccessListOf(outside).find(";;;WD)"), std::string::npos) << AccessListOf(outside);

    EXPECT_EQ(RunToEnd(setup.path, "/S /D=" + dest), 0u);
    for (const std::string& made : {outside + "made", outside + "made\\deeper"})
        EXPECT_EQ(AccessListOf(made).find(";;;WD)"), std::string::npos)
            << made << ": " << AccessListOf(made);
    EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "app");
    ForgetTestEntry();
}

// A package without files writes only its uninstaller and its entry, and is refused all
// the same: the destination is checked before anything goes into it.
TEST(Security, ADestinationReachedThroughALinkIsRefusedWithNothingWritten) {
    const std::string work = OnSecondDrive(FreshFolder("link-refusal"));
    const std::string drive = work.substr(0, work.find('\\') + 1);
    const std::string link = drive + "folder-link";
    const std::string target = drive + "link-target\\";
    const DWORD attributes = GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no folder link was prepared for this run (run-e2e.sh makes it)";
    Project withoutFiles = OneFile();
    withoutFiles.files.clear();
    const std::pair<const char*, Project> projects[] = {{"link-refusal", OneFile()},
                                                        {"link-refusal-empty", withoutFiles}};
    ForgetTestEntry();
    const std::optional<RegistryTree> before = ReadTree(HKEY_LOCAL_MACHINE, kUninstallList);
    for (const auto& [name, project] : projects) {
        const CompiledSetup setup = MakeSetup(name, project);
        for (const std::string& dest : {link, link + "\\dest"}) {
            SCOPED_TRACE(name + (" " + dest));
            const std::string log = work + "setup.log";
            DeleteFileA(log.c_str());
            EXPECT_EQ(RunToEnd(setup.path, "/S /LOG=" + log + " /D=" + dest), 2u);
            EXPECT_EQ(ReadFileBytes(log),
                      "Error: Setup could not install My Product, and has undone everything it had "
                      "done: nothing was installed.\r\n\r\nThe folder \"" +
                          link +
                          "\" is a link to another place. The setup installs into no "
                          "folder reached through a link: choose another folder.\r\n");
            EXPECT_EQ(FilesIn(target), std::vector<std::string>{});
            EXPECT_EQ(GetFileAttributesA((target + "dest").c_str()), INVALID_FILE_ATTRIBUTES);
            EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, kUninstallList) == before);
        }
    }
    ForgetTestEntry();
}

TEST(Security, TheBuilderRefusesWhatKolvaneCompileRefusesInTheSameWords) {
    const std::string folder = FreshFolder("builder-refusals");
    const std::string files = FreshFolder("builder-refusals\\files");
    const std::string out = FreshFolder("builder-refusals\\out");
    WriteFileBytes(files + "a.txt", "a");
    const std::string climbing = files + "x\\..//a.txt";
    const struct {
        std::string line;         // the script line changed
        std::string replacement;  // what it becomes
        std::string refusal;      // as kolvane-compile words it
    } cases[] = {
        {files + "a.txt", climbing,
         "the file \"" + climbing +
             "\" has no plain file name after its last \"\\\": \"..//a.txt\""},
        {"ShortCut=", "ShortCut=C:\\src\\../../x.exe",
         "the shortcut \"C:\\src\\../../x.exe\" has no plain file name after its last \"\\\": "
         "\"../../x.exe\""},
        {"Format=", "Format=*.exe",
         "the file type \"*.exe\" is refused: Windows runs or opens such files itself"},
        {"Format=", "Format=*.kdoc",
         "the file type \"*.kdoc\" is refused: no program opens such files, as the shortcut names "
         "none of the project's files"},
        {std::string("GUID=") + kTestGuid, "GUID=OtherApp",
         "the GUID \"OtherApp\" is not in the registry form "
         "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        std::vector<std::string> lines = {"Project=My Project",
                                          "Folder=" + out.substr(0, out.size() - 1),
                                          "Product=Refused",
                                          "Version=1",
                                          "Manuf=M",
                                          "CountFiles=1",
                                          files + "a.txt",
                                          "ShortCut=",
                                          "start=0",
                                          "desktop=0",
                                          "startup=0",
                                          "Icon=",
                                          "ImageSetup=",
                                          "ImageSmall=",
                                          "License=",
                                          "Destination=C:\\Refused\\",
                                          "Size=",
                                          std::string("GUID=") + kTestGuid,
                                          "Format="};
        for (std::string& line : lines)
            if (line == c.line) line = c.replacement;
        WriteFileBytes(folder + "My Project.txt", Lines(lines));
        Builder builder(folder);
        const MessageBoxSeen box = Compile(builder);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, "The project is not compiled: " + c.refusal + ".");
        EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kolvane::e2e
