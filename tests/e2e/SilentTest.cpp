// Unattended runs: "/S" with "/D=" and "/LOG=", no window, and the exit codes.
#include <gtest/gtest.h>

#include "Driver.h"
#include "SetupMaker.h"

namespace kolvane::e2e {
namespace {

// The uninstall key under the fixed test GUID. Each test deletes it first, so a leftover from an
// earlier run cannot make the registry check pass.
const std::string kEntry = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

// Six files with App.exe as the shortcut target, a desktop link but no start menu entry, and a
// license that /S must accept without asking.
Project SixFiles() {
    Project project;
    for (const char* name : {"App.exe", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        project.files.push_back({name, std::string("contents of ") + name});
    project.shortCut = "App.exe";
    project.startMenu = false;
    project.desktop = true;
    project.license = "terms";  // accepted by /S
    return project;
}

TEST(Silent, InstallsIntoTheGivenFolderAndUninstallsWithoutAWindow) {
    const Project project = SixFiles();
    const CompiledSetup setup = MakeSetup("silent", project);
    // "Demo\" does not exist yet, so the setup has to create the folder that /D= names.
    const std::string dest = OnSecondDrive(FreshFolder("silent\\My Apps")) + "Demo\\";
    const std::string log = OnSecondDrive(FreshFolder("silent\\logs")) + "setup.log";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);

    // /D= is given last and without the trailing backslash, so the path's blanks need no quotes.
    EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=\"" + log + "\" /D=" + dest.substr(0, dest.size() - 1)), 0u);
    for (const auto& [name, contents] : project.files) EXPECT_EQ(ReadFileBytes(dest + name), contents) << name;
    EXPECT_EQ(ReadFileBytes(dest + "Uninstall0.exe").substr(0, 3), "MZU");
    EXPECT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
    const std::string link = UserShellFolder("Desktop") + "\\app.lnk";
    EXPECT_TRUE(FileExists(link));

    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    // Polls up to 200 times every 50 ms, about ten seconds, because the folder may still hold
    // files when the uninstaller's exit code comes back.
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
}

// As tools that start programs from a list of arguments write them: each one that holds a
// blank quoted as a whole.
TEST(Silent, SwitchesQuotedAsAWholeAreTakenAndAnUnknownArgumentIsLogged) {
    const Project project = SixFiles();
    const CompiledSetup setup = MakeSetup("silent-quoted", project);
    const std::string dest = OnSecondDrive(FreshFolder("silent-quoted\\My Apps")) + "Demo\\";
    const std::string log = OnSecondDrive(FreshFolder("silent-quoted\\my logs")) + "setup.log";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);

    // The whole /D= argument is quoted, trailing backslash included. InstallLocation is still
    // expected without the backslash.
    EXPECT_EQ(RunUnseen(setup.path, "\"/D=" + dest + "\" /S \"/LOG=" + log + "\" /VERYSILENT"), 0u);
    for (const auto& [name, contents] : project.files)
        EXPECT_EQ(ReadFileBytes(dest + name), contents) << name;
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kEntry, "InstallLocation"),
              dest.substr(0, dest.size() - 1));
    const std::string logged = ReadFileBytes(log);
    EXPECT_NE(logged.find("Warning: The argument \"/VERYSILENT\" is unknown and was ignored.\r\n"),
              std::string::npos)
        << logged;

    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    for (int i = 0; i < 200 && !FilesIn(dest).empty(); ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{});
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
}

TEST(Silent, AFileThatCannotBeWrittenEndsWithItsCodeAndIsNamedInTheLog) {
    const CompiledSetup setup = MakeSetup("silent-locked", SixFiles());
    const std::string dest = OnSecondDrive(FreshFolder("silent-locked\\dest"));
    const std::string log = OnSecondDrive(FreshFolder("silent-locked\\logs")) + "setup.log";
    WriteFileBytes(dest + "b.txt", "in use");
    // Share mode 0 keeps anyone else from opening b.txt until the handle is closed, which happens
    // only after the setup has ended.
    HANDLE held = CreateFileA((dest + "b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=" + log + " /D=" + dest), 2u);
    CloseHandle(held);
    const std::string logged = ReadFileBytes(log);
    EXPECT_NE(logged.find("Error: Cannot create file \"" + dest + "b.txt\""), std::string::npos) << logged;
    // Only the held file is left: the run leaves none of the other five files behind.
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(ReadFileBytes(dest + "b.txt"), "in use");
}

TEST(Silent, ASetupWithoutItsPackageEndsAsDamaged) {
    const std::string folder = FreshFolder("silent-damaged");
    // A bare copy of the program carries no package, so the run ends with code 4 and the log holds
    // exactly this one line.
    EXPECT_EQ(RunUnseen(CopyProgram(folder, 'A'), "/S /LOG=" + folder + "setup.log"), 4u);
    EXPECT_EQ(ReadFileBytes(folder + "setup.log"),
              "Error: This setup file is damaged or incomplete. Please download it again.\r\n");
}

}  // namespace
}  // namespace kolvane::e2e
