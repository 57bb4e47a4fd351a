// Setups started in odd ways: with a "/D=" folder that is empty, relative or quoted, with a
// relative log file, and products whose project keeps the builder's default folder, which
// every product shares. Each compares the machine before and after.
#include <gtest/gtest.h>

#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

constexpr char kUninstallRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr DWORD kDestinationRefused = 7;

Project TwoFiles(const std::string& product, const std::string& guid = kTestGuid) {
    Project project;
    project.product = product;
    project.guid = guid;
    project.files = {{"readme.txt", "readme of " + product},
                     {product + ".dat", "data of " + product}};
    project.startMenu = false;
    project.desktop = false;
    return project;
}

// The folder the setup runs from, and makes current.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('\\') + 1);
}

// The uninstaller's batch deletes it once it has ended.
void WaitUntilEmpty(const std::string& folder) {
    for (int i = 0; i < 200 && !FilesIn(folder).empty(); ++i) Sleep(50);
}

TEST(OddStart, AnEmptyOrRelativeDestinationIsRefusedAndAQuotedOneIsUsedWithoutItsQuotes) {
    const CompiledSetup setup = MakeSetup("oddstart-dest", TwoFiles("Demo"));
    const std::string log = FreshFolder("oddstart-dest\\logs") + "setup.log";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallRoot + std::string(kTestGuid));
    // Where the folders would have gone: the setup's own folder, which it makes current.
    const MachineState before = ReadMachineState(FolderOf(setup.path));
    for (const std::string folder : {"", "apps\\Demo", "\"\""}) {
        EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=" + log + " /D=" + folder), kDestinationRefused)
            << folder;
        EXPECT_EQ(Differences(before, ReadMachineState(FolderOf(setup.path))),
                  std::vector<std::string>{});
    }
    const std::string advice =
        " Give the full path of a folder, such as /D=C:\\Program Files\\My Product. Nothing was "
        "installed.\r\n";
    EXPECT_EQ(
        ReadFileBytes(log),
        "Error: The destination folder given with /D= is empty." + advice +
            "Error: The destination folder \"apps\\Demo\" given with /D= is not a full path." +
            advice + "Error: The destination folder given with /D= is empty." + advice);

    // Started by hand, the wizard says the same and ends.
    Process wizard(setup.path, "/D=apps");
    MessageBoxSeen box = WaitForMessageBox(wizard);
    EXPECT_NE(box.text.find("\"apps\" given with /D= is not a full path"), std::string::npos)
        << box.text;
    Press(box);
    EXPECT_EQ(wizard.WaitForExit(), kDestinationRefused);

    // Quoted, blanks and all.
    const std::string dest = OnSecondDrive(FreshFolder("oddstart-dest\\My Apps\\Demo"));
    const MachineState empty = ReadMachineState(dest);
    EXPECT_EQ(RunUnseen(setup.path, "/S /D=\"" + dest.substr(0, dest.size() - 1) + "\""), 0u);
    EXPECT_EQ(ReadFileBytes(dest + "readme.txt"), "readme of Demo");
    EXPECT_EQ(RunUnseen(dest + "Uninstall0.exe", "/S"), 0u);
    WaitUntilEmpty(dest);
    EXPECT_EQ(Differences(empty, ReadMachineState(dest)), std::vector<std::string>{});
}

// The setup runs from drive Z: and "/D=" names drive E:. Browser keeps E:, where the
// installation goes, and shows it.
TEST(OddStart, BrowsingKeepsTheDriveOfTheGivenDestination) {
    const CompiledSetup setup = MakeSetup("oddstart-browse", TwoFiles("Demo"));
    const std::string target = OnSecondDrive(FreshFolder("oddstart-browse\\target"));
    Wizard wizard(setup.path, "/D=" + target.substr(0, target.size() - 1));
    wizard.Press(WizardId::ButNext);
    Click(wizard[WizardId::ButBrowser]);
    HWND browser = WaitForFolderBrowser(wizard.process);
    EXPECT_EQ(SelectedFolderName(browser), "target");
    PressButton(browser, IDOK);
    WaitUntilGone(browser);
    Sync(wizard.window);
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), target + "My Project\\");
    PostMessageA(wizard.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

// The program makes its own folder current at once, and the uninstaller runs from the
// installation's folder: the log stays where it was started all the same.
TEST(OddStart, ARelativeLogFileStaysInTheFolderTheProgramWasStartedIn) {
    const CompiledSetup setup = MakeSetup("oddstart-log", TwoFiles("Demo"));
    const std::string start = FreshFolder("oddstart-log\\start");
    FreshFolder("oddstart-log\\start\\logs");
    const std::string dest = OnSecondDrive(FreshFolder("oddstart-log\\dest"));
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallRoot + std::string(kTestGuid));
    const MachineState before = ReadMachineState(dest);

    Process install(setup.path, "/S /LOG=logs\\setup.log /D=" + dest, start);
    EXPECT_EQ(RunUnseen(install), 0u);
    Process uninstall(dest + "Uninstall0.exe", "/S /LOG=logs\\setup.log", start);
    EXPECT_EQ(RunUnseen(uninstall), 0u);
    WaitUntilEmpty(dest);
    const std::string logged = ReadFileBytes(start + "logs\\setup.log");
    EXPECT_TRUE(logged.ends_with("\r\nMessage: Uninstall Successful.\r\n")) << logged;
    EXPECT_EQ(FilesIn(FolderOf(setup.path)), std::vector<std::string>{"Demo.exe"});
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
}

// The builder proposes "C:\Program Files\" for every project. Each product still gets a
// folder of its own there, by default and through "/D=", and its entry removes it alone.
TEST(OddStart, ProductsMadeWithTheBuildersDefaultFolderEachInstallIntoTheirOwn) {
    Project alpha = TwoFiles("Alpha", "{5D0A8C21-3B6E-4F47-8E12-9A7C4B1D2E01}");
    Project beta = TwoFiles("Beta", "{5D0A8C21-3B6E-4F47-8E12-9A7C4B1D2E02}");
    alpha.destination = beta.destination = "C:\\Program Files\\";
    alpha.desktop = beta.desktop = true;
    alpha.shortCut = "Alpha.dat";
    beta.shortCut = "Beta.dat";
    const CompiledSetup alphaSetup = MakeSetup("oddstart-alpha", alpha);
    const CompiledSetup betaSetup = MakeSetup("oddstart-beta", beta);
    // The setups run from drive E:, whose "Program Files" folder the work folder holds.
    const std::string programs = OnSecondDrive(FreshFolder("Program Files"));
    for (const Project* project : {&alpha, &beta})
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallRoot + project->guid);
    const MachineState before = ReadMachineState(programs);

    {
        Wizard wizard(OnSecondDrive(alphaSetup.path));
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.Field(WizardId::EditFolder), programs + "Alpha\\");
        Screenshot(wizard.window, "oddstart-shared-folder");
        wizard.Press(WizardId::ButNext);
        const std::string summary = wizard.RichText(WizardId::RichEditReady);
        EXPECT_TRUE(summary.starts_with("Destination Location = " + programs + "Alpha\\\n"))
            << summary;
        PostMessageA(wizard.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    }
    EXPECT_EQ(RunUnseen(OnSecondDrive(alphaSetup.path), "/S"), 0u);
    EXPECT_EQ(RunUnseen(OnSecondDrive(betaSetup.path), "/S /D=" + programs), 0u);
    EXPECT_EQ(FilesIn(programs), (std::vector<std::string>{}));
    for (const Project* project : {&alpha, &beta}) {
        const std::string folder = programs + project->product + "\\";
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{project->product + ".dat",
                                                             "Uninstall0.exe", "readme.txt"}));
        EXPECT_EQ(ReadFileBytes(folder + "readme.txt"), "readme of " + project->product);
    }

    // Each through its own entry, as the list of installed programs runs it.
    for (const Project* project : {&alpha, &beta}) {
        SCOPED_TRACE(project->product);
        const std::string entry = kUninstallRoot + project->guid;
        const std::optional<std::string> command =
            RegistryString(HKEY_LOCAL_MACHINE, entry, "QuietUninstallString");
        ASSERT_EQ(command, "\"" + programs + project->product + "\\Uninstall0.exe\" /S");
        Process quiet(CommandLine{*command});
        EXPECT_EQ(RunUnseen(quiet), 0u);
        WaitUntilEmpty(programs + project->product + "\\");
        EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, entry).has_value());
        if (project == &alpha) {
            EXPECT_EQ(ReadFileBytes(programs + "Beta\\readme.txt"), "readme of Beta");
            EXPECT_TRUE(FileExists(programs + "Beta\\Uninstall0.exe"));
            EXPECT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, kUninstallRoot + beta.guid).has_value());
            EXPECT_TRUE(FileExists(UserShellFolder("Desktop") + "\\beta.lnk"));
        }
    }
    // The two product folders stay, empty, as an uninstaller leaves its folder.
    EXPECT_EQ(Differences(before, ReadMachineState(programs)),
              (std::vector<std::string>{"new: dest|Alpha\\", "new: dest|Beta\\"}));
}

// The folder for programs spelled another way, by its short form or with a dot at its end
// that Windows drops, is still the folder every product shares.
TEST(OddStart, TheSharedFolderSpelledAnotherWayStillGetsAFolderOfTheProductsOwn) {
    const Project gamma = TwoFiles("Gamma");
    const CompiledSetup setup = MakeSetup("oddstart-gamma", gamma);
    const std::string programs = OnSecondDrive(FreshFolder("Program Files"));
    const std::string plain = programs.substr(0, programs.size() - 1);
    char shortForm[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(plain.c_str(), shortForm, MAX_PATH), 0u);
    ASSERT_NE(plain, shortForm) << "the folder has no short form";
    for (const std::string& spelling : {std::string(shortForm), plain + ".", plain + ". "}) {
        SCOPED_TRACE(spelling);
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallRoot + gamma.guid);
        EXPECT_EQ(RunUnseen(OnSecondDrive(setup.path), "/S /D=" + spelling), 0u);
        EXPECT_EQ(FilesIn(programs), (std::vector<std::string>{}));
        EXPECT_EQ(ReadFileBytes(programs + "Gamma\\readme.txt"), "readme of Gamma");
        EXPECT_EQ(RunUnseen(programs + "Gamma\\Uninstall0.exe", "/S"), 0u);
        WaitUntilEmpty(programs + "Gamma\\");
    }
}

}  // namespace
}  // namespace kolvane::e2e
