// The uninstall entry, read back key by key and value by value, with the registry around
// it compared before and after.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/Registration_win.h"
#include "support/RegistryTree_win.h"

namespace kolvane {
namespace {

using testing_support::ReadTree;
using testing_support::RegistryTree;
using testing_support::RestoreTree;
using testing_support::Strings;
using testing_support::WriteTree;

// Both scopes use this same subkey path: the machine's list sits under HKEY_LOCAL_MACHINE and the
// user's under HKEY_CURRENT_USER, and the fixture and tests read it in both hives.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The entry name the tests write and remove; kOtherEntry differs from it in a single character, so
// only an exact match of the name keeps the other entry out of reach.
constexpr char kGuid[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A10}";
constexpr InstallScope kMachine = InstallScope::AllUsers;
constexpr InstallScope kUser = InstallScope::CurrentUser;
// Another program's entry, which nothing here may touch.
constexpr char kOtherEntry[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A11}";

// Joins with a single backslash, so keyName is taken relative to the Uninstall list:
// EntryPath(kGuid) is the list's path, a backslash and the GUID.
std::string EntryPath(const std::string& keyName) {
    return std::string(kUninstall) + "\\" + keyName;
}

// Each test starts with no entry of ours in either list, another program's entry with a subkey in
// the machine's list, and snapshots of both lists to compare against; TearDown removes our entries
// and the other one but leaves the user's list in place.
class UninstallEntry : public testing::Test {
  protected:
    void SetUp() override {
        // RestoreTree with nullopt deletes the key, so an entry left behind by an earlier run
        // cannot end up inside before_.
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
        RegistryTree other = Strings({{"DisplayName", "Other 2.0"}, {"UnInstallString", "x.exe"}});
        other.keys["Sub"] = Strings({{"", "kept"}});
        WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kOtherEntry), other);
        // value() relies on the machine's list existing, which holds because the other entry was
        // just written into it; later checks compare the whole list with this snapshot, so a stray
        // write anywhere under Uninstall fails a test.
        before_ = ReadTree(HKEY_LOCAL_MACHINE, kUninstall).value();
        RestoreTree(HKEY_CURRENT_USER, EntryPath(kGuid), std::nullopt);
        // The user's list, which the first installation for a user creates and which stays.
        WriteTree(HKEY_CURRENT_USER, kUninstall, {});
        // Compared with the user's list after removals, to show that the list itself stays and
        // only the entry goes.
        userBefore_ = ReadTree(HKEY_CURRENT_USER, kUninstall);
    }
    void TearDown() override {
        // Deletes every key this fixture or a test may have written, in both hives, whether the
        // test passed or not.
        RestoreTree(HKEY_CURRENT_USER, EntryPath(kGuid), std::nullopt);
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kOtherEntry), std::nullopt);
    }

    RegistryTree before_;
    std::optional<RegistryTree> userBefore_;
};

// Sets only the two fields that every entry carries; tests fill in the rest only where they check
// them, so unset fields show which values are left out.
InstalledProduct Product(const std::string& displayName, const std::string& uninstaller) {
    InstalledProduct product;
    product.displayName = displayName;
    product.uninstallCommand = uninstaller;
    return product;
}

// The raw bytes of a REG_DWORD, as ReadTree holds them: the four bytes of the value in the
// machine's own byte order.
RegistryTree::Value Dword(uint32_t value) {
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value)};
}

TEST_F(UninstallEntry, HoldsEveryValueAndASecondInstallLeavesNoneOfTheFirst) {
    InstalledProduct first = Product("Demo 1.05", "C:\\Demo\\Uninstall0.exe");
    first.quietUninstallCommand = "\"C:\\Demo\\Uninstall0.exe\" /S";
    first.version = "1.05";
    first.publisher = "Acme";
    first.location = "C:\\Demo";
    // The icon is expected back with ",0" appended, an icon index of 0, while InstallDate is
    // stored exactly as given.
    first.icon = "C:\\Demo\\App.exe";
    first.installedBytes = 3000;
    first.installDate = "20261212";
    EXPECT_TRUE(WriteUninstallEntry(kMachine, kGuid, first));
    RegistryTree expected = before_;
    RegistryTree& entry = expected.keys[kGuid] = Strings({{"DisplayName", "Demo 1.05"},
                                                          {"UnInstallString", "C:\\Demo\\Uninstall0.exe"},
                                                          {"QuietUninstallString", "\"C:\\Demo\\Uninstall0.exe\" /S"},
                                                          {"DisplayVersion", "1.05"},
                                                          {"Publisher", "Acme"},
                                                          {"InstallLocation", "C:\\Demo"},
                                                          {"DisplayIcon", "C:\\Demo\\App.exe,0"},
                                                          {"InstallDate", "20261212"}});
    // An installedBytes of 3000 is expected to read back as an EstimatedSize of 3, and a product
    // that sets none reads back as 0 further down.
    entry.values["EstimatedSize"] = Dword(3);
    // "1.05" gives VersionMajor 1 and VersionMinor 5; the second product's "beta" gives neither
    // value.
    entry.values["VersionMajor"] = Dword(1);
    entry.values["VersionMinor"] = Dword(5);
    // NoModify and NoRepair are written as 1 for both products, although no product field sets
    // them.
    entry.values["NoModify"] = Dword(1);
    entry.values["NoRepair"] = Dword(1);
    // Comparing the whole list, not the entry alone, also proves the other program's entry and its
    // subkey are untouched.
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), expected);

    // Another version with fewer fields, over an entry that someone also added a value to.
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), Strings({{"Comments", "added later"}}));
    InstalledProduct second = Product("Demo beta", "D:\\Apps\\Demo\\Uninstall0.exe");
    second.version = "beta";
    // The write must replace the entry as a whole: neither the first product's extra values nor
    // the Comments value added beside them survive.
    EXPECT_TRUE(WriteUninstallEntry(kMachine, kGuid, second));
    expected.keys[kGuid] = Strings({{"DisplayName", "Demo beta"},
                                    {"UnInstallString", "D:\\Apps\\Demo\\Uninstall0.exe"},
                                    {"DisplayVersion", "beta"}});
    expected.keys[kGuid].values["EstimatedSize"] = Dword(0);
    expected.keys[kGuid].values["NoModify"] = Dword(1);
    expected.keys[kGuid].values["NoRepair"] = Dword(1);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), expected);

    // The uninstaller's path differs in case from the stored command, yet removal matches it; the
    // whole key goes, Comments included, and the list is back to before_.
    EXPECT_TRUE(RemoveUninstallEntry(kMachine, kGuid, "d:\\apps\\demo\\UNINSTALL0.EXE"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST_F(UninstallEntry, EachKindOfInstallationWritesAndRemovesOnlyItsOwnList) {
    // A per-user entry carries the /CURRENTUSER switch after the quoted path of its command.
    EXPECT_TRUE(WriteUninstallEntry(kUser, kGuid,
                                    Product("Demo 1.0", "\"C:\\U\\Uninstall0.exe\" /CURRENTUSER")));
    // Writing for the user leaves the machine's list exactly as it was.
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    const std::optional<RegistryTree> user = ReadTree(HKEY_CURRENT_USER, EntryPath(kGuid));
    ASSERT_TRUE(user.has_value());
    // ReadTree gives the raw REG_SZ bytes, terminating NUL included, hence the appended '\0'.
    EXPECT_EQ(user->values.at("UnInstallString").second,
              "\"C:\\U\\Uninstall0.exe\" /CURRENTUSER" + std::string(1, '\0'));

    EXPECT_TRUE(WriteUninstallEntry(kMachine, kGuid, Product("Demo 1.0", "C:\\M\\Uninstall0.exe")));
    EXPECT_TRUE(RemoveUninstallEntry(kMachine, kGuid, "C:\\M\\Uninstall0.exe"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    // Writing and then removing the machine's entry under the same GUID leaves the user's entry
    // byte for byte as it was.
    EXPECT_EQ(ReadTree(HKEY_CURRENT_USER, EntryPath(kGuid)), user);

    EXPECT_TRUE(WriteUninstallEntry(kMachine, kGuid, Product("Demo 1.0", "C:\\M\\Uninstall0.exe")));
    const RegistryTree machine = ReadTree(HKEY_LOCAL_MACHINE, kUninstall).value();
    // The user's uninstaller, told so by its command, whose path is quoted before it.
    EXPECT_TRUE(RemoveUninstallEntry(kUser, kGuid, "C:\\U\\Uninstall0.exe"));
    // The user's list is back to its empty but present state, and the machine's entry written just
    // before is unchanged.
    EXPECT_EQ(ReadTree(HKEY_CURRENT_USER, kUninstall), userBefore_);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), machine);
}

// An uninstaller started without its switch finds its entry in either list by the command
// that names it; the machine's wins when both name it, as asking for rights does no harm.
TEST_F(UninstallEntry, AnUninstallerFindsItsEntryInEitherListByItsCommand) {
    // With no entry of ours in either list, nothing names the uninstaller.
    EXPECT_EQ(ScopeOfEntryNaming("C:\\U\\Uninstall0.exe"), std::nullopt);
    WriteUninstallEntry(kUser, kGuid,
                        Product("Demo 1.0", "\"C:\\U\\Uninstall0.exe\" /CURRENTUSER"));
    WriteUninstallEntry(kMachine, kGuid, Product("Demo 1.0", "\"C:\\M\\Uninstall0.exe\""));
    const struct {
        const char* uninstaller;
        std::optional<InstallScope> scope;
    } cases[] = {
        {"c:\\u\\UNINSTALL0.EXE", kUser},
        {"C:\\M\\Uninstall0.exe", kMachine},
        {"C:\\Other\\Uninstall0.exe", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScopeOfEntryNaming(c.uninstaller), c.scope) << c.uninstaller;
        // HoldsUninstallEntry is true only in the scope ScopeOfEntryNaming reports, and false in
        // both scopes for an uninstaller that no entry names.
        for (const InstallScope scope : {kMachine, kUser})
            EXPECT_EQ(HoldsUninstallEntry(scope, kGuid, c.uninstaller), c.scope == scope)
                << c.uninstaller;
    }
    // Both lists now name the machine's uninstaller, the user's with its switch. This checks that
    // the machine's list wins and that each removal still finds its own entry.
    WriteUninstallEntry(kUser, kGuid,
                        Product("Demo 1.0", "\"C:\\M\\Uninstall0.exe\" /CURRENTUSER"));
    EXPECT_EQ(ScopeOfEntryNaming("C:\\M\\Uninstall0.exe"), kMachine);
    EXPECT_TRUE(RemoveUninstallEntry(kMachine, kGuid, "C:\\M\\Uninstall0.exe"));
    EXPECT_TRUE(RemoveUninstallEntry(kUser, kGuid, "C:\\M\\Uninstall0.exe"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    EXPECT_EQ(ReadTree(HKEY_CURRENT_USER, kUninstall), userBefore_);
}

TEST_F(UninstallEntry, RemovalTakesEverythingBelowTheEntryAndOnlyThat) {
    WriteUninstallEntry(kMachine, kGuid, Product("Demo 1.0", "C:\\Demo\\Uninstall0.exe"));
    // A subkey two levels below the entry, written after it, must go when the entry is removed.
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid) + "\\Added\\Later", Strings({{"a", "b"}}));
    EXPECT_TRUE(RemoveUninstallEntry(kMachine, kGuid, "C:\\Demo\\Uninstall0.exe"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    // An entry that is not there is no error.
    EXPECT_FALSE(RemoveUninstallEntry(kMachine, kGuid, "C:\\Demo\\Uninstall0.exe"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST_F(UninstallEntry, AnEntryIsRemovedOnlyByTheUninstallerItNames) {
    // Another product that reused the GUID, and entries of older setups, unquoted.
    const struct {
        const char* command;
        const char* uninstaller;
        bool removed;
    } cases[] = {
        {"\"C:\\Other\\Uninstall0.exe\"", "C:\\Demo\\Uninstall0.exe", false},
        {"\"C:\\Demo\\Uninstall0.exe\" /S", "C:\\Demo\\Uninstall0.exe", true},
        {"C:\\Demo\\Uninstall0.exe", "c:\\demo\\uninstall0.exe", true},
        {"C:\\Demo\\Sub\\..\\Uninstall0.exe", "C:\\Demo\\Uninstall0.exe", true},
        {"\"C:\\Demo\\Uninstall0.exe\"", "C:\\Demo\\Uninstall0.exe.bak", false},
        {"", "C:\\Demo\\Uninstall0.exe", false},
    };
    // The cases show what matching ignores: case, quotes and trailing switches, and a ".." in the
    // stored path is resolved. A different path, a longer name with the same beginning, or an
    // empty command keeps the entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid),
                  Strings({{"DisplayName", "X"}, {"UnInstallString", c.command}}));
        // The return value says whether the key was removed, and the key's presence afterwards
        // must agree with it.
        EXPECT_EQ(RemoveUninstallEntry(kMachine, kGuid, c.uninstaller), c.removed);
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid)).has_value(), !c.removed);
        // Deleted between cases, so each case writes its entry into an empty slot.
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
    }
    // A key without the value is not ours either.
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), Strings({{"DisplayName", "X"}}));
    EXPECT_FALSE(RemoveUninstallEntry(kMachine, kGuid, "C:\\Demo\\Uninstall0.exe"));
}

TEST_F(UninstallEntry, OnlyARegistryGuidNamesAnEntry) {
    // An empty GUID would put the values into the Uninstall key itself and remove that
    // key with every other program's entry; any other name may be another program's.
    for (const std::string& keyName :
         {std::string(), std::string("\\"), std::string("OtherApp"), kOtherEntry + std::string("\\Sub"),
          std::string(kGuid).substr(1), std::string(300, 'k')}) {
        SCOPED_TRACE(keyName);
        // Each name is refused both for writing and for removing, and the whole list is compared
        // to show nothing was created or deleted. The names are an empty one, a lone backslash, a
        // plain word, another entry's subkey, the GUID without its opening brace, and 300
        // characters.
        EXPECT_FALSE(WriteUninstallEntry(kMachine, keyName,
                                         Product("Demo 1.0", "C:\\Demo\\Uninstall0.exe")));
        EXPECT_FALSE(RemoveUninstallEntry(kMachine, keyName, "x.exe"));
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    }
}

}  // namespace
}  // namespace kolvane
