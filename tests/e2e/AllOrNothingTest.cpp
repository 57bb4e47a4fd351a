// A setup that fails gives the machine back as it found it: files, the list of installed
// programs, the file type and the links, compared before and after.
#include <gtest/gtest.h>

#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;
using Values = std::vector<std::pair<std::string, std::string>>;
constexpr char kUndone[] =
    "Setup could not install Demo, and has undone everything it had done: nothing was installed.";

std::string ValueOf(HKEY root, const std::string& key, const std::string& name) {
    for (const auto& [valueName, data] : RegistryValues(root, key).value_or(Values{}))
        if (valueName == name) return data;
    return "(none)";
}

// Six files of one version of the product, each saying which version it is, with links in
// two folders and a file type: the earlier and the later version differ in every one.
Project Version(const std::string& version) {
    Project project;
    project.product = "Demo";
    project.version = version;
    project.manuf = "Maker " + version;
    for (const char* name : {"App.exe", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        project.files.push_back({name, version + " of " + name});
    project.shortCut = "App.exe";
    project.startMenu = true;
    project.desktop = true;
    project.format = "*.Roll";
    return project;
}

// The earlier version installed silently into a fresh folder; the later one made.
struct Upgrade {
    explicit Upgrade(const std::string& name, const Project& laterVersion = Version("2.0"))
        : dest(OnSecondDrive(FreshFolder(name + "\\dest"))),
          later(MakeSetup(name + "-2", laterVersion)) {
        CleanUp();
        const CompiledSetup earlier = MakeSetup(name + "-1", Version("1.0"));
        EXPECT_EQ(RunUnseen(earlier.path, "/S /D=" + dest), 0u);
        EXPECT_EQ(ReadFileBytes(dest + "c.txt"), "1.0 of c.txt");
        before = ReadMachineState(dest);
    }
    ~Upgrade() { CleanUp(); }
    void CleanUp() const {
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kEntry);
        for (const char* key : {"FileDemo", ".roll"}) DeleteRegistryKey(HKEY_CLASSES_ROOT, key);
        for (const char* folder : {"Programs", "Desktop"})
            DeleteFileA((UserShellFolder(folder) + "\\app.lnk").c_str());
    }
    // Held open as a running program holds its files: others may read it, nothing more.
    HANDLE Hold(const std::string& name) const {
        HANDLE held = CreateFileA((dest + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(held, INVALID_HANDLE_VALUE);
        return held;
    }
    std::vector<std::string> Changes() const { return Differences(before, ReadMachineState(dest)); }
    void ExpectLaterVersion() const {
        for (const auto& [name, contents] : Version("2.0").files)
            EXPECT_EQ(ReadFileBytes(dest + name), contents);
        EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "b.txt",
                                                           "c.txt", "d.txt", "e.txt", "f.txt"}));
        EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kEntry, "DisplayName"), "Demo 2.0");
        EXPECT_EQ(ValueOf(HKEY_CLASSES_ROOT, "FileDemo", ""), "Maker 2.0 File");
    }

    std::string dest;
    CompiledSetup later;
    MachineState before;
};

struct LaterWizard : Wizard {
    explicit LaterWizard(const Upgrade& upgrade)
        : Wizard(OnSecondDrive(upgrade.later.path), "/D=" + upgrade.dest) {}
    MessageBoxSeen PressInstall() {
        while (Field(WizardId::ButNext) != "Install") Press(WizardId::ButNext);
        return PressForBox(WizardId::ButNext);
    }
};

TEST(AllOrNothing, AFileInUseGetsRetryCancelUndoesTheWholeRunAndRetryFinishes) {
    Upgrade upgrade("rollback-in-use");
    ASSERT_EQ(upgrade.Changes(), std::vector<std::string>{});
    HANDLE held = upgrade.Hold("c.txt");
    LaterWizard wizard(upgrade);

    MessageBoxSeen inUse = wizard.PressInstall();
    EXPECT_EQ(inUse.caption, "Error");
    EXPECT_TRUE(inUse.text.starts_with("Cannot create file \"" + upgrade.dest + "c.txt\"."))
        << inUse.text;
    EXPECT_TRUE(inUse.text.ends_with("Click Cancel to undo the installation.")) << inUse.text;
    Screenshot(inUse.window, "install-file-in-use");
    Press(inUse, IDCANCEL);
    MessageBoxSeen undone = WaitForMessageBox(wizard.process);
    EXPECT_TRUE(undone.text.starts_with(std::string(kUndone) + "\r\n\r\nCannot create file \"" +
                                        upgrade.dest + "c.txt\"."))
        << undone.text;
    Press(undone);
    wizard.WaitForPage(WizardId::Panel4);
    EXPECT_EQ(wizard.Field(WizardId::ButNext), "Install");
    // Byte for byte as before: the earlier files, its uninstaller, entry, links, file type.
    EXPECT_EQ(upgrade.Changes(), std::vector<std::string>{});

    // Again, and the program is closed while the box asks.
    inUse = wizard.PressInstall();
    CloseHandle(held);
    Press(inUse, IDRETRY);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    upgrade.ExpectLaterVersion();
    SendMessageA(wizard[WizardId::CheckExecute], BM_CLICK, 0, 0);
    wizard.Press(WizardId::ButNext);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

TEST(AllOrNothing, ASilentRunWithAFileInUseUndoesItselfAndEndsWithCode2) {
    Upgrade upgrade("rollback-silent");
    const std::string log = OnSecondDrive(FreshFolder("rollback-silent\\logs")) + "setup.log";
    HANDLE held = upgrade.Hold("c.txt");
    EXPECT_EQ(RunUnseen(upgrade.later.path, "/S /LOG=" + log + " /D=" + upgrade.dest), 2u);
    CloseHandle(held);
    EXPECT_EQ(upgrade.Changes(), std::vector<std::string>{});
    const std::string logged = ReadFileBytes(log);
    EXPECT_NE(logged.find("Error: Cannot create file \"" + upgrade.dest + "c.txt\"."),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find(std::string("Error: ") + kUndone), std::string::npos) << logged;
}

// An earlier file that cannot be deleted yet (here it is read-only; a running program's
// file is the usual case) stays in a hidden folder beside the new one after the run: the log names it and
// says until when. The run still succeeds.
TEST(AllOrNothing, AnEarlierFileThatCannotGoYetIsNamedWithWhenItGoes) {
    Upgrade upgrade("aside-stays");
    const std::string log = OnSecondDrive(FreshFolder("aside-stays\\logs")) + "setup.log";
    constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const std::string pendingBefore =
        ValueOf(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
    ASSERT_TRUE(SetFileAttributesA((upgrade.dest + "c.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(RunUnseen(upgrade.later.path, "/S /LOG=" + log + " /D=" + upgrade.dest), 0u);
    // It waits in the run's hidden folder of earlier files, in its first group.
    WIN32_FIND_DATAA store;
    HANDLE search = FindFirstFileA((upgrade.dest + ".setup.*.aside").c_str(), &store);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << ::testing::PrintToString(FilesIn(upgrade.dest));
    FindClose(search);
    const std::string group = upgrade.dest + store.cFileName + "\\0\\";
    EXPECT_EQ(FilesIn(group), std::vector<std::string>{"c.txt"});
    const std::string aside = group + "c.txt";
    EXPECT_EQ(ReadFileBytes(aside), "1.0 of c.txt");
    EXPECT_EQ(ReadFileBytes(log),
              "Information: Installed: 1.0, replaced by 2.0 (" + upgrade.dest +
                  ")\r\nWarning: The installation is complete. These earlier files it replaced "
                  "are still in use and stay for now:\r\n" +
                  aside + " (deleted when the computer restarts)\r\n");
    SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(aside.c_str());
    RemoveDirectoryA(group.c_str());
    RemoveDirectoryA((upgrade.dest + store.cFileName).c_str());
    if (pendingBefore == "(none)") {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, "PendingFileRenameOperations");
            RegCloseKey(key);
        }
    }
    upgrade.ExpectLaterVersion();
}

// A failure after every file is in place, at the uninstaller (as a disk that fills up
// there would fail it), undoes all six files; the next "Install" has them all again.
TEST(AllOrNothing, AFailureAtTheUninstallerUndoesEveryFileAndInstallCanBePressedAgain) {
    Upgrade upgrade("rollback-late");
    HANDLE held = upgrade.Hold("Uninstall0.exe");
    LaterWizard wizard(upgrade);
    MessageBoxSeen undone = wizard.PressInstall();
    EXPECT_TRUE(undone.text.starts_with(std::string(kUndone) +
                                        "\r\n\r\nError to create Exe. Cannot create file \"" +
                                        upgrade.dest + "Uninstall0.exe\"."))
        << undone.text;
    Press(undone);
    wizard.WaitForPage(WizardId::Panel4);
    CloseHandle(held);
    EXPECT_EQ(upgrade.Changes(), std::vector<std::string>{});

    Click(wizard[WizardId::ButNext]);
    wizard.WaitForPage(WizardId::Panel6);
    ASSERT_EQ(wizard.Page(), WizardId::Panel6) << wizard.process.DescribeWindows();
    upgrade.ExpectLaterVersion();
}

// Into a folder that holds a file of the user's under one of the product's names, and
// another uninstaller, held open: the product's other files are made under their own names,
// and the failure at the uninstaller deletes them and leaves both earlier files as they were.
TEST(AllOrNothing, AFailureDeletesTheFilesMadeUnderFreeNamesAndKeepsEveryEarlierFile) {
    const std::string dest = OnSecondDrive(FreshFolder("rollback-fresh\\dest"));
    WriteFileBytes(dest + "c.txt", "the user's c.txt");
    WriteFileBytes(dest + "Uninstall0.exe", "another uninstaller");
    const MachineState before = ReadMachineState(dest);
    const CompiledSetup setup = MakeSetup("rollback-fresh-setup", Version("2.0"));
    HANDLE held = CreateFileA((dest + "Uninstall0.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunUnseen(setup.path, "/S /D=" + dest), 2u);
    CloseHandle(held);
    EXPECT_EQ(Differences(before, ReadMachineState(dest)), std::vector<std::string>{});
}

// The registry refuses the file type's extension (longer than a key name may be), after
// the entry, both links and the type's own keys are written over the earlier version's.
TEST(AllOrNothing, ARegistryFailureUndoesTheEntryTheLinksTheFileTypeAndEveryFile) {
    Project later = Version("2.0");
    later.format = "*." + std::string(300, 'r');
    Upgrade upgrade("rollback-registry", later);
    LaterWizard wizard(upgrade);
    MessageBoxSeen undone = wizard.PressInstall();
    EXPECT_TRUE(undone.text.starts_with(std::string(kUndone) +
                                        "\r\n\r\nError to create Exe. Failed to create key "
                                        "Software\\Classes\\."))
        << undone.text;
    Press(undone);
    wizard.WaitForPage(WizardId::Panel4);
    EXPECT_EQ(upgrade.Changes(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kolvane::e2e
