// Installations for the current user alone ("/CURRENTUSER"): files, entry, links and file
// type only in the user's own places, removed from there again, and never touching an
// installation for all users of the same product.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <map>
#include <tuple>

#include "Driver.h"
#include "SetupMaker.h"
#include "WizardSession.h"
#include "support/RegistryTree_win.h"

namespace kolvane::e2e {
namespace {

using testing_support::Differences;
using testing_support::ReadTree;
using testing_support::RegistryTree;

constexpr char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kEntry = std::string(kUninstall) + "\\" + kTestGuid;
constexpr char kTypeName[] = "FileMy Product";

std::string UsersPrograms() {
    char folder[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::string(folder) + "\\Programs\\";
}

std::string MachineShellFolder(const std::string& name) {
    return RegistryString(HKEY_LOCAL_MACHINE, kShellFolders, name).value_or("");
}

// Everything either kind of installation could write: both lists of installed programs,
// both places of file types, both sets of link folders, and the destinations.
struct Traces {
    std::optional<RegistryTree> machineEntries, userEntries, machineClasses, userClasses;
    std::map<std::string, std::vector<std::string>> folders;
};

// The user's list of installed programs is created by the first installation for the user
// and stays, as the machine's does; the tests begin with it there.
// Neither the entry nor the file type of an earlier test are there.
void StartClean() {
    DeleteRegistryKey(HKEY_CURRENT_USER, kEntry);
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                    nullptr);
    RegCloseKey(key);
    for (const std::string type : {kTypeName, ".kvu"})
        DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\Classes\\" + type);
}

Traces Look(const std::vector<std::string>& destinations) {
    Traces traces{ReadTree(HKEY_LOCAL_MACHINE, kUninstall),
                  ReadTree(HKEY_CURRENT_USER, kUninstall),
                  ReadTree(HKEY_LOCAL_MACHINE, "Software\\Classes"),
                  ReadTree(HKEY_CURRENT_USER, "Software\\Classes"),
                  {}};
    for (const char* name : {"Programs", "Desktop", "Startup"}) {
        const std::string user = UserShellFolder(name);
        const std::string common = MachineShellFolder(std::string("Common ") + name);
        traces.folders[user] = FilesIn(user + "\\");
        traces.folders[common] = FilesIn(common + "\\");
    }
    for (const std::string& folder : destinations) traces.folders[folder] = FilesIn(folder);
    return traces;
}

// Each part compared alone; registry keys by the paths at which they differ.
void ExpectSame(const Traces& after, const Traces& before) {
    const std::tuple<const char*, const std::optional<RegistryTree>*,
                     const std::optional<RegistryTree>*>
        keys[] = {{"HKLM entries", &after.machineEntries, &before.machineEntries},
                  {"HKCU entries", &after.userEntries, &before.userEntries},
                  {"HKLM classes", &after.machineClasses, &before.machineClasses},
                  {"HKCU classes", &after.userClasses, &before.userClasses}};
    for (const auto& [name, a, b] : keys) {
        EXPECT_EQ(a->has_value(), b->has_value()) << name;
        if (*a && *b) {
            EXPECT_EQ(Differences(**a, **b), std::vector<std::string>{}) << name;
        }
    }
    EXPECT_EQ(after.folders, before.folders);
}

// The type opens with the installed program, and only in the user's own classes.
void ExpectTypeOpensWith(const std::string& program) {
    const std::string classes = "Software\\Classes\\";
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, classes + kTypeName, ""), "My Company File");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, classes + kTypeName + "\\shell\\open\\command", ""),
              "\"" + LowerAscii(program) + "\" \"%1\"");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, classes + ".kvu", ""), kTypeName);
    EXPECT_FALSE(RegistryString(HKEY_LOCAL_MACHINE, classes + ".kvu", "").has_value());
}

Project LinkedProject() {
    Project project;
    project.files = {{"App.exe", "MZ app"}, {"readme.txt", "read me"}};
    project.shortCut = "App.exe";
    project.startMenu = true;
    project.desktop = true;
    project.format = "*.Kvu";
    return project;
}

// What an installation for the current user left: its entry below HKEY_CURRENT_USER only,
// its links in the user's folders, its files in the user's programs folder.
void ExpectInstalledForTheUser(const std::string& dest) {
    const std::string uninstaller = dest + "Uninstall0.exe";
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, kEntry, "UnInstallString"),
              "\"" + uninstaller + "\" /CURRENTUSER");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, kEntry, "QuietUninstallString"),
              "\"" + uninstaller + "\" /CURRENTUSER /S");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, kEntry, "InstallLocation"),
              dest.substr(0, dest.size() - 1));
    EXPECT_FALSE(RegistryString(HKEY_LOCAL_MACHINE, kEntry, "DisplayName").has_value());
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "readme.txt"}));
    for (const char* folder : {"Programs", "Desktop"})
        EXPECT_EQ(LowerAscii(ReadLink(UserShellFolder(folder) + "\\app.lnk").target),
                  LowerAscii(dest + "App.exe"))
            << folder;
}

// Runs the entry's quiet uninstall command as a package manager does, exactly as written.
void RemoveQuietly(HKEY root) {
    const std::optional<std::string> command = RegistryString(root, kEntry, "QuietUninstallString");
    ASSERT_TRUE(command.has_value());
    Process quiet(CommandLine{*command});
    EXPECT_EQ(RunUnseen(quiet), 0u);
}

// The batch file that deletes the uninstaller runs once the uninstaller has ended.
bool UninstallerVanishes(const std::string& folder) {
    for (int i = 0; i < 200 && !FilesIn(folder).empty(); ++i) Sleep(50);
    return FilesIn(folder).empty();
}

TEST(CurrentUser, TheWizardInstallsAndRemovesInTheUsersOwnPlacesOnly) {
    const CompiledSetup setup = MakeSetup("current-user", LinkedProject());
    const std::string dest = UsersPrograms() + "My Product\\";
    StartClean();
    const Traces before = Look({dest});

    {
        Wizard wizard(OnSecondDrive(setup.path), "/CURRENTUSER");
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.Field(WizardId::EditFolder), dest.substr(0, dest.size() - 1));
        wizard.Press(WizardId::ButNext);
        ASSERT_EQ(wizard.Page(), WizardId::Panel4);
        EXPECT_EQ(wizard.RichText(WizardId::RichEditReady),
                  "Destination Location = " + dest.substr(0, dest.size() - 1) +
                      "\nInstall For = Current User Only\n\nStart Menu Folder = App.exe\nDesktop "
                      "ShortCut = App.exe\n");
        Screenshot(wizard.window, "wizard-ready-current-user");
        Click(wizard[WizardId::ButNext]);
        wizard.WaitForPage(WizardId::Panel6);
        ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
        SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
        wizard.Press(WizardId::ButNext);
        EXPECT_EQ(wizard.process.WaitForExit(), 0u);
    }
    ExpectInstalledForTheUser(dest);
    ExpectTypeOpensWith(dest + "App.exe");

    // As the list of installed programs starts it.
    const std::optional<std::string> command =
        RegistryString(HKEY_CURRENT_USER, kEntry, "UnInstallString");
    ASSERT_TRUE(command.has_value());
    Wizard uninstaller(CommandLine{*command});
    EXPECT_EQ(ConfirmUninstall(uninstaller), std::vector<std::string>{"Uninstall Successful."});
    EXPECT_TRUE(UninstallerVanishes(dest));
    ExpectSame(Look({dest}), before);
}

TEST(CurrentUser, SilentlyInstallsAndRemovesInTheUsersOwnPlacesOnly) {
    const CompiledSetup setup = MakeSetup("current-user-silent", LinkedProject());
    const std::string dest = UsersPrograms() + "My Product\\";
    StartClean();
    const Traces before = Look({dest});

    EXPECT_EQ(RunUnseen(setup.path, "/S /CURRENTUSER"), 0u);
    ExpectInstalledForTheUser(dest);
    ExpectTypeOpensWith(dest + "App.exe");
    RemoveQuietly(HKEY_CURRENT_USER);
    EXPECT_TRUE(UninstallerVanishes(dest));
    ExpectSame(Look({dest}), before);
}

// An uninstaller removes the entry of its own installation, found in either list by the
// command that names it, whatever its switch says: double-clicked in its folder, an
// uninstaller for the user has none, and a tool may pass the wrong one.
TEST(CurrentUser, AnUninstallerRemovesItsOwnEntryWhicheverSwitchItIsStartedWith) {
    Project project = LinkedProject();
    project.format = "";
    const CompiledSetup setup = MakeSetup("entry-either-list", project);
    const std::string userDest = UsersPrograms() + "My Product\\";
    const std::string machineDest = OnSecondDrive(FreshFolder("entry-either-list\\machine"));
    const struct {
        const char* installWith;
        std::string dest;
        const char* uninstallWith;
    } cases[] = {
        {"/S /CURRENTUSER", userDest, "/S"},
        {"/S /D=", machineDest, "/S /CURRENTUSER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installWith);
        StartClean();
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
        const Traces before = Look({c.dest});
        const std::string installWith =
            std::string(c.installWith) + (std::string(c.installWith).ends_with("=") ? c.dest : "");
        ASSERT_EQ(RunUnseen(setup.path, installWith), 0u);
        EXPECT_EQ(RunUnseen(c.dest + "Uninstall0.exe", c.uninstallWith), 0u);
        EXPECT_TRUE(UninstallerVanishes(c.dest));
        ExpectSame(Look({c.dest}), before);
    }
}

// The folders of an installation for all users are closed to everyone but administrators
// (Wine shows that as the lack of an entry for Everyone); the user's own are made as the
// user's folders are, which the user can write to, unless the setup runs with an
// administrator's rights: it then installs what administrators will run, and makes its
// folders as for all users. Wine gives every program those rights, and the setup has the
// same as this driver.
TEST(CurrentUser, IntoAGivenFolderItsFoldersAreMadeAsTheUsersOwnUnlessRunAsAnAdministrator) {
    const CompiledSetup setup = MakeSetup("current-user-folder", LinkedProject());
    const std::string outside = OnSecondDrive(FreshFolder("current-user-folder\\outside"));
    const std::string dest = outside + "made\\deeper\\";
    StartClean();
    ASSERT_NE(AccessListOf(outside).find(";;;WD)"), std::string::npos) << AccessListOf(outside);

    EXPECT_EQ(RunUnseen(setup.path, "/S /LOG=" + outside + "setup.log /CURRENTUSER /D=" + dest),
              0u);
    const bool administrator = IsUserAnAdmin();
    for (const std::string& made : {outside + "made", outside + "made\\deeper"})
        EXPECT_EQ(AccessListOf(made).find(";;;WD)") == std::string::npos, administrator)
            << made << ": " << AccessListOf(made);
    ExpectInstalledForTheUser(dest);
    RemoveQuietly(HKEY_CURRENT_USER);
    EXPECT_TRUE(UninstallerVanishes(dest));
}

TEST(CurrentUser, BesideAnInstallationForAllUsersEachIsRemovedAlone) {
    Project project = LinkedProject();
    project.format = "";
    const CompiledSetup setup = MakeSetup("side-by-side", project);
    const std::string userDest = UsersPrograms() + "My Product\\";
    const std::string machineDest = OnSecondDrive(FreshFolder("side-by-side\\machine"));
    const std::string machineFolder = machineDest.substr(0, machineDest.size() - 1);
    StartClean();
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
    const Traces nothing = Look({userDest, machineDest});

    // For all users first, then for the user, whose links take the place of the others'.
    ASSERT_EQ(RunUnseen(setup.path, "/S /D=" + machineFolder), 0u);
    ASSERT_EQ(RunUnseen(setup.path, "/S /CURRENTUSER"), 0u);
    const Traces both = Look({userDest, machineDest});
    RemoveQuietly(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(UninstallerVanishes(machineDest));
    EXPECT_FALSE(RegistryString(HKEY_LOCAL_MACHINE, kEntry, "DisplayName").has_value());
    ExpectInstalledForTheUser(userDest);

    // Both again; now the installation for the user goes first. Beside the user's, the one
    // for all users takes its switch: without one, a setup follows the only installation.
    ASSERT_EQ(RunUnseen(setup.path, "/S /ALLUSERS /D=" + machineFolder), 0u);
    ASSERT_EQ(RunUnseen(setup.path, "/S /CURRENTUSER"), 0u);
    ExpectSame(Look({userDest, machineDest}), both);
    RemoveQuietly(HKEY_CURRENT_USER);
    EXPECT_TRUE(UninstallerVanishes(userDest));
    EXPECT_FALSE(RegistryString(HKEY_CURRENT_USER, kEntry, "DisplayName").has_value());
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kEntry, "UnInstallString"),
              "\"" + machineDest + "Uninstall0.exe\"");
    EXPECT_EQ(FilesIn(machineDest),
              (std::vector<std::string>{"App.exe", "Uninstall0.exe", "readme.txt"}));

    RemoveQuietly(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(UninstallerVanishes(machineDest));
    ExpectSame(Look({userDest, machineDest}), nothing);
}

// The user's own folder, made before and holding a file of the user's, takes the
// installation and keeps that file; removing the installation leaves it as it was. (Wine
// shows every folder as the running user's, which the rule for all users accepts as well:
// that installations for the user skip that rule is proved through its reader of owners.)
TEST(CurrentUser, InstallsIntoAnExistingFolderOfTheUsersOwnAndLeavesItAsItWas) {
    Project project;
    project.files = {{"App.exe", "MZ app"}};
    const CompiledSetup setup = MakeSetup("current-user-existing", project);
    const std::string dest = OnSecondDrive(FreshFolder("current-user-existing\\mine"));
    WriteFileBytes(dest + "notes.txt", "my notes");
    StartClean();

    EXPECT_EQ(RunUnseen(setup.path, "/S /CURRENTUSER /D=" + dest.substr(0, dest.size() - 1)), 0u);
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "notes.txt"}));
    EXPECT_EQ(ReadFileBytes(dest + "App.exe"), "MZ app");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, kEntry, "InstallLocation"),
              dest.substr(0, dest.size() - 1));

    RemoveQuietly(HKEY_CURRENT_USER);
    for (int i = 0; i < 200 && FilesIn(dest).size() > 1; ++i) Sleep(50);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(ReadFileBytes(dest + "notes.txt"), "my notes");
}

}  // namespace
}  // namespace kolvane::e2e
