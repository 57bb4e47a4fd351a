// The uninstall entry and the file-type association, read back key by key and value by
// value, with the registry around them compared before and after.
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
using testing_support::WriteTree;

constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kGuid[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A10}";
// Another program's entry, which nothing here may touch.
constexpr char kOtherEntry[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A11}";

RegistryTree Strings(std::map<std::string, std::string> values) {
    RegistryTree tree;
    for (auto& [name, text] : values) tree.values[name] = {REG_SZ, text + '\0'};
    return tree;
}

std::string EntryPath(const std::string& keyName) {
    return std::string(kUninstall) + "\\" + keyName;
}

class UninstallEntry : public testing::Test {
  protected:
    void SetUp() override {
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
        RegistryTree other = Strings({{"DisplayName", "Other 2.0"}, {"UnInstallString", "x.exe"}});
        other.keys["Sub"] = Strings({{"", "kept"}});
        WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kOtherEntry), other);
        before_ = ReadTree(HKEY_LOCAL_MACHINE, kUninstall).value();
    }
    void TearDown() override {
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kOtherEntry), std::nullopt);
    }

    RegistryTree before_;
};

InstalledProduct Product(const std::string& displayName, const std::string& uninstaller) {
    InstalledProduct product;
    product.displayName = displayName;
    product.uninstallCommand = uninstaller;
    return product;
}

RegistryTree::Value Dword(uint32_t value) {
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value)};
}

TEST_F(UninstallEntry, HoldsEveryValueAndASecondInstallLeavesNoneOfTheFirst) {
    InstalledProduct first = Product("Demo 1.05", "C:\\Demo\\Uninstall0.exe");
    first.quietUninstallCommand = "\"C:\\Demo\\Uninstall0.exe\" /S";
    first.version = "1.05";
    first.publisher = "Acme";
    first.location = "C:\\Demo";
    first.icon = "C:\\Demo\\App.exe";
    first.installedBytes = 3000;
    first.installDate = "20261212";
    EXPECT_TRUE(WriteUninstallEntry(kGuid, first));
    RegistryTree expected = before_;
    RegistryTree& entry = expected.keys[kGuid] = Strings({{"DisplayName", "Demo 1.05"},
                                                          {"UnInstallString", "C:\\Demo\\Uninstall0.exe"},
                                                          {"QuietUninstallString", "\"C:\\Demo\\Uninstall0.exe\" /S"},
                                                          {"DisplayVersion", "1.05"},
                                                          {"Publisher", "Acme"},
                                                          {"InstallLocation", "C:\\Demo"},
                                                          {"DisplayIcon", "C:\\Demo\\App.exe,0"},
                                                          {"InstallDate", "20261212"}});
    entry.values["EstimatedSize"] = Dword(3);
    entry.values["VersionMajor"] = Dword(1);
    entry.values["VersionMinor"] = Dword(5);
    entry.values["NoModify"] = Dword(1);
    entry.values["NoRepair"] = Dword(1);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), expected);

    // Another version with fewer fields, over an entry that someone also added a value to.
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), Strings({{"Comments", "added later"}}));
    InstalledProduct second = Product("Demo beta", "D:\\Apps\\Demo\\Uninstall0.exe");
    second.version = "beta";
    EXPECT_TRUE(WriteUninstallEntry(kGuid, second));
    expected.keys[kGuid] = Strings({{"DisplayName", "Demo beta"},
                                    {"UnInstallString", "D:\\Apps\\Demo\\Uninstall0.exe"},
                                    {"DisplayVersion", "beta"}});
    expected.keys[kGuid].values["EstimatedSize"] = Dword(0);
    expected.keys[kGuid].values["NoModify"] = Dword(1);
    expected.keys[kGuid].values["NoRepair"] = Dword(1);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), expected);

    EXPECT_TRUE(RemoveUninstallEntry(kGuid, "d:\\apps\\demo\\UNINSTALL0.EXE"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST_F(UninstallEntry, RemovalTakesEverythingBelowTheEntryAndOnlyThat) {
    WriteUninstallEntry(kGuid, Product("Demo 1.0", "C:\\Demo\\Uninstall0.exe"));
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid) + "\\Added\\Later", Strings({{"a", "b"}}));
    EXPECT_TRUE(RemoveUninstallEntry(kGuid, "C:\\Demo\\Uninstall0.exe"));
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    // An entry that is not there is no error.
    EXPECT_FALSE(RemoveUninstallEntry(kGuid, "C:\\Demo\\Uninstall0.exe"));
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid),
                  Strings({{"DisplayName", "X"}, {"UnInstallString", c.command}}));
        EXPECT_EQ(RemoveUninstallEntry(kGuid, c.uninstaller), c.removed);
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid)).has_value(), !c.removed);
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), std::nullopt);
    }
    // A key without the value is not ours either.
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid), Strings({{"DisplayName", "X"}}));
    EXPECT_FALSE(RemoveUninstallEntry(kGuid, "C:\\Demo\\Uninstall0.exe"));
}

TEST_F(UninstallEntry, OnlyARegistryGuidNamesAnEntry) {
    // An empty GUID would put the values into the Uninstall key itself and remove that
    // key with every other program's entry; any other name may be another program's.
    for (const std::string& keyName :
         {std::string(), std::string("\\"), std::string("OtherApp"), kOtherEntry + std::string("\\Sub"),
          std::string(kGuid).substr(1), std::string(300, 'k')}) {
        SCOPED_TRACE(keyName);
        EXPECT_FALSE(WriteUninstallEntry(keyName, Product("Demo 1.0", "C:\\Demo\\Uninstall0.exe")));
        EXPECT_FALSE(RemoveUninstallEntry(keyName, "x.exe"));
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    }
}

class FileType : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* key : {"FileDemo", ".doc"}) saved_[key] = ReadTree(HKEY_CLASSES_ROOT, key);
        for (const char* key : {"FileDemo", ".doc"})
            RestoreTree(HKEY_CLASSES_ROOT, key, std::nullopt);
    }
    void TearDown() override {
        for (const auto& [key, tree] : saved_) RestoreTree(HKEY_CLASSES_ROOT, key, tree);
    }

    std::map<std::string, std::optional<RegistryTree>> saved_;
};

TEST_F(FileType, ExtensionOpensWithTheRunningExecutable) {
    char self[MAX_PATH];
    const std::string executable(self, GetModuleFileNameA(nullptr, self, MAX_PATH));

    RegisterFileType("*.Doc", "FileDemo", "Acme File");

    RegistryTree type = Strings({{"", "Acme File"}});
    // Quoted: the setup's path may hold blanks, and so may the document's.
    type.keys["shell"].keys["open"].keys["command"] =
        Strings({{"", "\"" + executable + "\" \"%1\""}});
    type.keys["DefaultIcon"] = Strings({{"", "\"" + executable + "\",0"}});
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, "FileDemo"), type);
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, ".doc"), Strings({{"", "FileDemo"}}));

    // Uninstalling leaves the association.
    WriteUninstallEntry(kGuid, Product("Demo 1.0", "C:\\Demo\\Uninstall0.exe"));
    RemoveUninstallEntry(kGuid, "C:\\Demo\\Uninstall0.exe");
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, "FileDemo"), type);
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, ".doc"), Strings({{"", "FileDemo"}}));
}

TEST_F(FileType, FormatOfNoExtensionOrOfAnotherTypeTouchesNoKey) {
    for (const char* format : {"", "*.*", ".abc", "*", "*.exe", "*.doc\\shell", "*.do c", "*."}) {
        RegisterFileType(format, "FileDemo", "Acme File");
        EXPECT_FALSE(ReadTree(HKEY_CLASSES_ROOT, "FileDemo")) << '"' << format << '"';
    }
}

}  // namespace
}  // namespace kolvane
