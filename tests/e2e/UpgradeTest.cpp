// A second version over the first: what the first had and the second no longer ships goes,
// inside the same all-or-nothing run; the user's own files stay; an older version never
// replaces a newer one unasked.
#include <gtest/gtest.h>

#include <map>

#include "Driver.h"
#include "MachineState.h"
#include "SetupMaker.h"
#include "WizardSession.h"

namespace kolvane::e2e {
namespace {

const std::string kEntry =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTestGuid;

// 1.0 has a desktop link and a file type; 2.0 has neither, drops b.txt and ships c.txt.
// a.txt comes last in 2.0, so that a run held up there has done everything else.
Project Version(const std::string& version) {
    Project project;
    project.product = "Upgraded";
    project.version = version;
    project.startMenu = false;
    project.shortCut = "App.exe";
    if (version == "1.0") {
        project.files = {{"a.txt", "a of 1.0"}, {"b.txt", "b of 1.0"}, {"App.exe", "MZ 1.0"}};
        project.desktop = true;
        project.format = "*.kup";
    } else {
        project.files = {{"c.txt", "c of " + version}, {"App.exe", "MZ " + version},
                         {"a.txt", "a of " + version}};
        project.desktop = false;
    }
    return project;
}

const std::string& SetupOf(const std::string& version) {
    static std::map<std::string, std::string> made;
    auto [at, inserted] = made.try_emplace(version);
    if (inserted) at->second = MakeSetup("upgrade-" + version, Version(version)).path;
    return at->second;
}

// A fresh destination, with neither an entry, a file type nor a link of the product for anyone.
struct Upgrade {
    explicit Upgrade(const std::string& name) : dest(OnSecondDrive(FreshFolder(name + "\\dest"))) {
        Forget();
        pristine = ReadMachineState(dest);
    }
    ~Upgrade() { Forget(); }
    static void Forget() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteRegistryKey(root, kEntry);
            for (const char* key : {".kup", "FileUpgraded"})
                DeleteRegistryKey(root, std::string("Software\\Classes\\") + key);
        }
        // Another product's link of the same name would be replaced by 1.0's, and go with it.
        for (const char* folder : {"Programs", "Desktop"})
            DeleteFileA((UserShellFolder(folder) + "\\app.lnk").c_str());
    }
    DWORD Install(const std::string& version, const std::string& switches = "") const {
        return RunUnseen(SetupOf(version), "/S " + switches);
    }
    std::vector<std::string> Files() const { return FilesIn(dest); }
    std::optional<std::string> EntryVersion(HKEY root = HKEY_LOCAL_MACHINE) const {
        return RegistryString(root, kEntry, "DisplayVersion");
    }

    std::string dest;
    MachineState pristine;
};

TEST(Upgrade, TheLaterVersionReplacesTheEarlierOneWholeInItsFolderAndKeepsTheUsersFiles) {
    Upgrade upgrade("upgrade-same");
    ASSERT_EQ(upgrade.Install("1.0", "/D=" + upgrade.dest), 0u);
    WriteFileBytes(upgrade.dest + "notes.txt", "the user's");
    ASSERT_TRUE(RegistryValues(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kup").has_value());

    // No "/D=": the earlier folder, not the project's.
    EXPECT_EQ(upgrade.Install("2.0"), 0u);
    EXPECT_EQ(upgrade.Files(), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "a.txt",
                                                         "c.txt", "notes.txt"}));
    EXPECT_EQ(ReadFileBytes(upgrade.dest + "a.txt"), "a of 2.0");
    EXPECT_EQ(upgrade.EntryVersion(), "2.0");
    // The link and the file type are gone as they were before 1.0.
    std::vector<std::string> changes = Differences(upgrade.pristine, ReadMachineState(upgrade.dest));
    std::erase_if(changes, [](const std::string& change) {
        return change.find(": dest|") != std::string::npos ||
               change.find(": Uninstall|") != std::string::npos;
    });
    EXPECT_EQ(changes, std::vector<std::string>{});

    EXPECT_EQ(RunUnseen(upgrade.dest + "Uninstall0.exe", "/S"), 0u);
    for (int i = 0; i < 200 && upgrade.Files().size() > 1; ++i) Sleep(50);
    EXPECT_EQ(upgrade.Files(), std::vector<std::string>{"notes.txt"});
}

TEST(Upgrade, InAnotherFolderTheEarlierInstallationGoesWhole) {
    Upgrade upgrade("upgrade-move");
    const std::string other = OnSecondDrive(FreshFolder("upgrade-move\\other"));
    ASSERT_EQ(upgrade.Install("1.0", "/D=" + upgrade.dest), 0u);
    EXPECT_EQ(upgrade.Install("2.0", "/D=" + other), 0u);
    EXPECT_FALSE(FileExists(upgrade.dest));
    EXPECT_EQ(FilesIn(other), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "a.txt", "c.txt"}));
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kEntry, "InstallLocation"),
              other.substr(0, other.size() - 1));
}

// Unattended, an older version is refused and changes nothing, unless told; the same
// version repairs what is missing.
TEST(Upgrade, AnOlderVersionNeverReplacesANewerOneUnasked) {
    Upgrade upgrade("upgrade-older");
    ASSERT_EQ(upgrade.Install("2.0", "/D=" + upgrade.dest), 0u);
    const MachineState installed = ReadMachineState(upgrade.dest);
    EXPECT_EQ(upgrade.Install("1.0"), 9u);
    EXPECT_EQ(Differences(installed, ReadMachineState(upgrade.dest)), std::vector<std::string>{});

    DeleteFileA((upgrade.dest + "c.txt").c_str());
    EXPECT_EQ(upgrade.Install("2.0"), 0u);
    EXPECT_EQ(ReadFileBytes(upgrade.dest + "c.txt"), "c of 2.0");

    EXPECT_EQ(upgrade.Install("1.0", "/ALLOWDOWNGRADE"), 0u);
    EXPECT_EQ(upgrade.Files(), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "a.txt",
                                                         "b.txt"}));
    EXPECT_EQ(upgrade.EntryVersion(), "1.0");
}

TEST(Upgrade, TheWizardAsksBeforeAnOlderVersionAndNoEndsTheSetup) {
    Upgrade upgrade("upgrade-older-wizard");
    ASSERT_EQ(upgrade.Install("2.0", "/D=" + upgrade.dest), 0u);
    Process setup(SetupOf("1.0"));
    const MessageBoxSeen box = WaitForMessageBox(setup);
    EXPECT_EQ(box.text, "A newer version (2.0) of Upgraded is installed. Replace it with 1.0?");
    Press(box, IDNO);
    EXPECT_EQ(setup.WaitForExit(), 9u);
    EXPECT_EQ(upgrade.EntryVersion(), "2.0");
}

// The wizard proposes the earlier folder and says on the ready page what it replaces.
TEST(Upgrade, TheWizardProposesTheEarlierFolderAndNamesTheEarlierVersion) {
    Upgrade upgrade("upgrade-wizard");
    ASSERT_EQ(upgrade.Install("1.0", "/D=" + upgrade.dest), 0u);
    Wizard wizard(SetupOf("2.0"));
    const std::string folder = upgrade.dest.substr(0, upgrade.dest.size() - 1);
    EXPECT_EQ(wizard.Field(WizardId::EditFolder), folder);
    EXPECT_EQ(wizard.RichText(WizardId::RichEditReady),
              "Destination Location = " + folder + "\n\n\n\n\n\nInstalled: 1.0, replaced by 2.0");
    Press(wizard.PressForBox(WizardId::ButCancel), IDYES);
    EXPECT_EQ(wizard.process.WaitForExit(), 0u);
}

// The later version fails on its last file: the earlier one is back whole, the files the
// later one no longer ships included.
TEST(Upgrade, AFailedUpgradeGivesTheEarlierVersionBackWhole) {
    Upgrade upgrade("upgrade-failed");
    ASSERT_EQ(upgrade.Install("1.0", "/D=" + upgrade.dest), 0u);
    const MachineState installed = ReadMachineState(upgrade.dest);
    const std::string holderFolder = OnSecondDrive(FreshFolder("upgrade-failed\\holder"));
    WriteFileBytes(holderFolder + "Holder.exe", ReadFileBytes(KOLVANE_HOLDER_PROGRAM));
    {
        Process holder(holderFolder + "Holder.exe", "\"" + upgrade.dest + "a.txt\"");
        holder.WaitForWindow("KolvaneHolder");
        EXPECT_EQ(upgrade.Install("2.0", "/NOCLOSEAPPLICATIONS"), 2u);
    }
    EXPECT_EQ(Differences(installed, ReadMachineState(upgrade.dest)), std::vector<std::string>{});
}

TEST(Upgrade, AStaleEntryIsReplacedByAFreshInstallation) {
    Upgrade upgrade("upgrade-stale");
    ASSERT_EQ(upgrade.Install("1.0", "/D=" + upgrade.dest), 0u);
    for (const std::string& file : upgrade.Files()) DeleteFileA((upgrade.dest + file).c_str());
    const std::string fresh = OnSecondDrive(FreshFolder("upgrade-stale\\fresh"));
    EXPECT_EQ(upgrade.Install("2.0", "/D=" + fresh), 0u);
    EXPECT_EQ(FilesIn(fresh), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "a.txt", "c.txt"}));
    EXPECT_EQ(upgrade.EntryVersion(), "2.0");
}

// Without a switch, an installation for the current user alone is upgraded so.
TEST(Upgrade, ThePerUserInstallationIsUpgradedPerUser) {
    Upgrade upgrade("upgrade-user");
    ASSERT_EQ(upgrade.Install("1.0", "/CURRENTUSER /D=" + upgrade.dest), 0u);
    EXPECT_EQ(upgrade.Install("2.0"), 0u);
    EXPECT_EQ(upgrade.Files(), (std::vector<std::string>{"App.exe", "Uninstall0.exe", "a.txt", "c.txt"}));
    EXPECT_EQ(upgrade.EntryVersion(HKEY_CURRENT_USER), "2.0");
    EXPECT_FALSE(RegistryValues(HKEY_LOCAL_MACHINE, kEntry).has_value());
}

}  // namespace
}  // namespace kolvane::e2e
