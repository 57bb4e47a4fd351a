// Installing: the packaged files, the uninstaller, the entry in the list of installed
// programs, the links and the file type, through the real wizard.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include "BuilderSession.h"
#include "Driver.h"
#include "PackageReader.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

// The entry every test setup writes under the machine's list of installed programs. Tests delete
// it before installing, so an entry left by an earlier run cannot pass a check, and delete it
// again at their end.
const std::string kUninstallKey = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

using Values = std::vector<std::pair<std::string, std::string>>;

// A setup run from the second drive, so that its destination lies in the work folder.
using ScriptEdits = std::vector<std::pair<std::string, std::string>>;

// The setup with its script edited, as a project the builder refuses would have it.
CompiledSetup Crafted(CompiledSetup setup, const ScriptEdits& edits) {
    // With no edits the compiled setup passes through untouched. Otherwise its script is rewritten
    // in place at setup.path before any wizard starts it.
    if (!edits.empty()) EditScript(setup.path, edits);
    return setup;
}

// Builds and edits the setup, then starts its wizard from the second drive, all in the
// constructor. The wizard is therefore already showing its first page when a test gets the object.
struct Installation {
    Installation(const std::string& name, const Project& project, const ScriptEdits& edits = {})
        : setup(Crafted(MakeSetup(name, project), edits)), wizard(OnSecondDrive(setup.path)) {}

    // "Next >" up to the ready page, then "Install".
    void PressInstall() const {
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        // The last press, on the button now labelled "Install", starts the installation itself.
        Click(wizard[WizardId::ButNext]);
    }
    // Panel6 is the page the wizard ends on after installing; the file checks that follow must not
    // run before it shows.
    void WaitForFinalPage() const { wizard.WaitForPage(WizardId::Panel6); }

    // Declared before wizard, so it is built first: members start in declaration order, and the
    // wizard's initializer reads setup.path.
    CompiledSetup setup;
    Wizard wizard;
};

Project SixFiles() {
    Project project;
    project.product = "Demo";
    project.manuf = "Acme";
    project.files = {{"App.exe", "MZ app"},       {"readme.txt", "read me"},   {"empty.dat", ""},
                     {"first\\same.txt", "first"}, {"second\\same.txt", "later"}, {"data.bin", std::string(70000, '\xB6')}};
    project.shortCut = "App.exe";
    project.startMenu = false;
    project.desktop = true;
    project.startup = false;
    project.bigImage = {"big.bmp", Fixture("pictures/big.bmp")};
    project.license = "terms";
    project.format = "*.Doc";
    return project;
}

TEST(Install, PutsEveryFileTheUninstallerTheEntryTheLinkAndTheFileType) {
    Project project = SixFiles();
    // The files are not looked for under this C: path. They are expected in the second-drive form
    // of the work folder's install-six\dest.
    project.destination = "C:\\install-six\\dest";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    Installation install("install-six", project);
    const std::string dest = OnSecondDrive(FreshFolder("install-six\\dest"));
    // Panel1 is the welcome page. On failure the message lists the process's windows, to show
    // where the wizard stands instead.
    ASSERT_EQ(install.wizard.Page(), WizardId::Panel1) << install.wizard.process.DescribeWindows();
    install.wizard.Press(WizardId::ButNext);
    install.wizard.Press(WizardId::ButNext);
    SendMessageA(install.wizard[WizardId::RadioButton1], BM_CLICK, 0, 0);
    install.PressInstall();
    install.WaitForFinalPage();
    Wizard& wizard = install.wizard;
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Finish");
    EXPECT_FALSE(IsVisible(wizard[WizardId::ButBack]));
    EXPECT_FALSE(IsVisible(wizard[WizardId::ButCancel]));
    // One step per packaged file: six files end the bar at 6.
    EXPECT_EQ(SendMessageA(wizard[WizardId::ProgressBar1], PBM_GETPOS, 0, 0), 6);
    // The page shows its progress at a pace the eye can follow, and ends on the last file.
    EXPECT_EQ(wizard.RichText(WizardId::RichEditInstall1),
              "\n\n\n         Installation completed.\n" + dest + "data.bin");
    Screenshot(wizard.window, "wizard-final");

    // Files named with a subfolder are skipped here. They land in the destination itself, without
    // their folder, and are checked below.
    for (const auto& [name, contents] : project.files) {
        if (name.find('\\') != std::string::npos) continue;
        EXPECT_EQ(ReadFileBytes(dest + name), contents) << name;
    }
    // A matching empty string may not prove the file was written, so its existence is checked on
    // its own.
    EXPECT_TRUE(FileExists(dest + "empty.dat"));
    // second\same.txt comes after first\same.txt in the list and overwrites it in the shared
    // destination, so "later" wins.
    EXPECT_EQ(ReadFileBytes(dest + "same.txt"), "later");

    const std::string uninstaller = ReadFileBytes(dest + "Uninstall0.exe");
    EXPECT_EQ(uninstaller.substr(0, 3), "MZU");
    EXPECT_TRUE(ChecksumMatches(dest + "Uninstall0.exe"));
    std::vector<std::string> sections;
    for (const PackagedSection& section : ReadPackage(uninstaller)) sections.push_back(section.name);
    // Sections appear in this order. With no picture and no license, only the script's two remain,
    // as the many-files test checks.
    EXPECT_EQ(sections, (std::vector<std::string>{"BMP0", "LICENSE0", "SCRIPTFILENAME0", "SCRIPTFILE0"}));

    // The name is the product followed by its version: "Demo" gives "Demo 1.05".
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "Demo 1.05");
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "UnInstallString"),
              "\"" + dest + "Uninstall0.exe\"");

    // The link takes the lowercase form of the program's name: App.exe gives app.lnk.
    const std::string link = UserShellFolder("Desktop") + "\\app.lnk";
    ASSERT_TRUE(FileExists(link));
    const testing_support::LinkInfo info = ReadLink(link);
    // The name the link keeps may differ in case from the file's (Wine lowers it).
    EXPECT_EQ(LowerAscii(info.target), LowerAscii(dest + "app.exe"));
    EXPECT_EQ(info.arguments, "Create_Shortcut");
    // The project turns off the Start menu and Startup links, so only the desktop one may exist.
    EXPECT_FALSE(FileExists(UserShellFolder("Programs") + "\\app.lnk"));
    EXPECT_FALSE(FileExists(UserShellFolder("Startup") + "\\app.lnk"));
    // Removed so a later run's check on the desktop does not find it.
    DeleteFileA(link.c_str());

    // The type opens with the installed program, the file the link starts.
    const std::string program = "\"" + LowerAscii(dest + "App.exe") + "\"";
    // The class is named "File" plus the product ("FileDemo"), and it is described as the maker
    // plus " File" ("Acme File").
    EXPECT_EQ(RegistryValues(HKEY_CLASSES_ROOT, "FileDemo"), (Values{{"", "Acme File"}}));
    EXPECT_EQ(RegistryValues(HKEY_CLASSES_ROOT, "FileDemo\\shell\\open\\command"),
              (Values{{"", program + " \"%1\""}}));
    EXPECT_EQ(RegistryValues(HKEY_CLASSES_ROOT, "FileDemo\\DefaultIcon"),
              (Values{{"", program + ",0"}}));
    // The extension comes from "*.Doc", lowercased and without its star: ".doc".
    EXPECT_EQ(RegistryValues(HKEY_CLASSES_ROOT, ".doc"), (Values{{"", "FileDemo"}}));

    // The uninstaller starts as the uninstaller.
    Wizard uninstall(dest + "Uninstall0.exe");
    // Cancelling on its first page must leave the installation in place and exit with 0, or the
    // key cleanup below would race it.
    EXPECT_EQ(uninstall.Page(), WizardId::PanelUninstall);
    uninstall.Press(WizardId::ButCancel);
    EXPECT_EQ(uninstall.process.WaitForExit(), 0u);

    // On the final page this button reads "Finish"; it ends the setup.
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    for (const char* key : {"FileDemo", ".doc"}) DeleteRegistryKey(HKEY_CLASSES_ROOT, key);
}

// Number 7 gives "f7.txt": the number, an "f" in front, ".txt" after.
std::string NumberedFile(int number) {
    std::string name = std::to_string(number);
    name.insert(0, 1, 'f');
    return name.append(".txt");
}

// The same setup runs twice into the same destination. The second run installs over the first and
// must leave one entry, not two.
TEST(Install, InstallsAllOfManyFilesAndOneEntryForTwoInstallations) {
    Project project;
    project.destination = "C:\\install-many\\dest";
    project.desktop = false;
    project.startMenu = false;
    // Sixty-six files, f0.txt to f65.txt, each holding its own number as text.
    for (int i = 0; i < 66; ++i) project.files.push_back({NumberedFile(i), std::to_string(i)});
    const CompiledSetup setup = MakeSetup("install-many", project);
    const std::string dest = OnSecondDrive(FreshFolder("install-many\\dest"));
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    for (const char* version : {"first", "second"}) {
        SCOPED_TRACE(version);
        Wizard wizard(OnSecondDrive(setup.path));
        while (wizard.Field(WizardId::ButNext) != "Install") wizard.Press(WizardId::ButNext);
        Click(wizard[WizardId::ButNext]);
        wizard.WaitForPage(WizardId::Panel6);
        EXPECT_EQ(wizard.Page(), WizardId::Panel6);
        wizard.Press(WizardId::ButNext);
        wizard.process.WaitForExit();
    }
    for (int i = 0; i < 66; ++i)
        EXPECT_EQ(ReadFileBytes(dest + NumberedFile(i)), std::to_string(i)) << i;
    // No picture and no license here, so only the script's name and script sections are packaged.
    EXPECT_TRUE(ReadPackage(ReadFileBytes(dest + "Uninstall0.exe")).size() == 2u);  // the script's two sections
    // With no product named, the setup uses "My Product".
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "My Product 1.05");
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "UnInstallString"),
              "\"" + dest + "Uninstall0.exe\"");
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
}

// With no files the installation fails at making the uninstaller. The setup then undoes its work
// and returns to Panel4, the ready page, and no entry is left.
TEST(Install, WithoutFilesFailsAtTheUninstallerAndGoesBackToTheReadyPageWithoutAnEntry) {
    Project project;
    project.destination = "C:\\install-empty\\dest";
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    Installation install("install-empty", project);
    install.PressInstall();
    MessageBoxSeen error = WaitForMessageBox(install.wizard.process);
    EXPECT_EQ(error.caption, "Error");
    EXPECT_TRUE(error.text.starts_with(
        "Setup could not install My Product, and has undone everything it had done: "
        "nothing was installed.\r\n\r\nError to create Exe. Cannot create file "))
        << error.text;
    Press(error);
    install.wizard.WaitForPage(WizardId::Panel4);
    EXPECT_EQ(install.wizard.Page(), WizardId::Panel4);
    // No value can be read because the key does not exist at all.
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kUninstallKey).has_value());
}

// A file type needs an installed program to open its files: without one (in a setup the
// builder would not make) it is left out, the user is told so, and the installation goes on
// to its end.
TEST(Install, AFileTypeWithoutAProgramIsLeftOutWithAWarning) {
    // No shortcut program is named. The edited script still asks for a file type, so the setup has
    // nothing to open such files with.
    Project project;
    project.destination = "C:\\install-no-opener\\dest";
    project.files = {{"data.txt", "data"}};
    project.startMenu = false;
    project.desktop = false;
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    const std::string dest = OnSecondDrive(FreshFolder("install-no-opener\\dest"));
    // The script's Format line is rewritten to name *.Kvn, which the project alone does not ask
    // for.
    Installation install("install-no-opener", project, {{"Format=", "Format=*.Kvn"}});
    install.PressInstall();
    MessageBoxSeen warning = WaitForMessageBox(install.wizard.process);
    EXPECT_EQ(warning.caption, "Warning");
    EXPECT_EQ(warning.text,
              "The file type \"*.Kvn\" was not registered: this setup names no "
              "installed program to open such files.");
    Screenshot(warning.window, "install-file-type-left-out");
    Press(warning);
    install.WaitForFinalPage();
    ASSERT_EQ(install.wizard.Page(), WizardId::Panel6) << install.wizard.process.DescribeWindows();
    EXPECT_EQ(ReadFileBytes(dest + "data.txt"), "data");
    // The extension would be registered lowercased, as ".kvn"; it must be absent.
    EXPECT_FALSE(RegistryValues(HKEY_CLASSES_ROOT, ".kvn").has_value());
    SendMessageA(install.wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
    install.wizard.Press(WizardId::ButNext);
    EXPECT_EQ(install.wizard.process.WaitForExit(), 0u);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
}

// With a shortcut program named, the final page offers to start it, and that box is checked from
// the start.
TEST(Install, FinishStartsTheInstalledProgramWhenAsked) {
    Project project;
    project.destination = "C:\\install-run\\dest";
    // The program itself as the product: started, the builder writes its empty project
    // script beside itself, which proves it ran.
    project.files = {{"Tool.exe", ReadFileBytes(CopyProgram(FreshFolder("install-run-source")))}};
    project.shortCut = "Tool.exe";
    project.desktop = false;
    project.startMenu = false;
    const std::string dest = OnSecondDrive(FreshFolder("install-run\\dest"));
    Installation install("install-run", project);
    install.PressInstall();
    install.WaitForFinalPage();
    EXPECT_TRUE(IsChecked(install.wizard[WizardId::CheckExecute]));
    install.wizard.Press(WizardId::ButNext);
    EXPECT_EQ(install.wizard.process.WaitForExit(), 0u);
    // The started builder shows a window of this class; waiting for it also gives it time to write
    // its script.
    HWND started = WaitForAnyWindow("TFormCreating");
    // The project file appears beside the installed Tool.exe only if that copy actually ran.
    EXPECT_TRUE(FileExists(dest + "My Project.txt"));
    PostMessageA(started, WM_CLOSE, 0, 0);
    // Any copy of the tool still running would hold the destination's files, so all are ended.
    EndProcessesRunning(dest + "Tool.exe");
}

}  // namespace
}  // namespace kolvane::e2e
