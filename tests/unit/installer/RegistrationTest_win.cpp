// The uninstall entry and the file-type association, read back key by key and value by
// value, with the registry around them compared before and after.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "installer/Registration_win.h"
#include "package/PlatformError_win.h"

namespace kolvane {
namespace {

constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kGuid[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A10}";
// Another program's entry, which nothing here may touch.
constexpr char kOtherEntry[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A11}";

// A key with everything below it: values by name as (type, bytes), subkeys by name.
struct RegistryTree {
    std::map<std::string, std::pair<DWORD, std::string>> values;
    std::map<std::string, RegistryTree> keys;
    bool operator==(const RegistryTree&) const = default;
};

// Failures show the tree as text: one line per value, subkeys indented.
void PrintTo(const RegistryTree& tree, std::ostream* out, const std::string& indent = "\n") {
    for (const auto& [name, value] : tree.values)
        *out << indent << (name.empty() ? "@" : name) << " (" << value.first << ") = \""
             << value.second.c_str() << '"';
    for (const auto& [name, subtree] : tree.keys) {
        *out << indent << name << "\\";
        PrintTo(subtree, out, indent + "  ");
    }
}

std::optional<RegistryTree> ReadTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD keyCount = 0, longestKey = 0, valueCount = 0, longestValue = 0, largestData = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &keyCount, &longestKey, nullptr, &valueCount,
                     &longestValue, &largestData, nullptr, nullptr);
    RegistryTree tree;
    for (DWORD index = 0; index < valueCount; ++index) {
        std::string name(longestValue + 1, '\0');
        std::string data(largestData, '\0');
        DWORD nameSize = longestValue + 1, dataSize = largestData, type = 0;
        RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
        tree.values[name.substr(0, nameSize)] = {type, data.substr(0, dataSize)};
    }
    for (DWORD index = 0; index < keyCount; ++index) {
        std::string name(longestKey + 1, '\0');
        DWORD nameSize = longestKey + 1;
        RegEnumKeyExA(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        name.resize(nameSize);
        tree.keys[name] = ReadTree(root, path + "\\" + name).value_or(RegistryTree{});
    }
    RegCloseKey(key);
    return tree;
}

void WriteTree(HKEY root, const std::string& path, const RegistryTree& tree) {
    HKEY key = nullptr;
    RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                    nullptr);
    for (const auto& [name, value] : tree.values)
        RegSetValueExA(key, name.c_str(), 0, value.first,
                       reinterpret_cast<const BYTE*>(value.second.data()),
                       static_cast<DWORD>(value.second.size()));
    RegCloseKey(key);
    for (const auto& [name, subtree] : tree.keys) WriteTree(root, path + "\\" + name, subtree);
}

// Puts a key back as a snapshot found it: gone when it was not there.
void RestoreTree(HKEY root, const std::string& path, const std::optional<RegistryTree>& tree) {
    RegDeleteTreeA(root, path.c_str());
    if (tree) WriteTree(root, path, *tree);
}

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

TEST_F(UninstallEntry, HoldsExactlyTwoValuesAndASecondInstallReplacesThem) {
    EXPECT_TRUE(WriteUninstallEntry(kGuid, "Demo 1.0", "C:\\Demo\\Uninstall0.exe"));
    EXPECT_TRUE(WriteUninstallEntry(kGuid, "Demo 1.1", "D:\\Apps\\Demo\\Uninstall0.exe"));

    RegistryTree expected = before_;
    expected.keys[kGuid] = Strings(
        {{"DisplayName", "Demo 1.1"}, {"UnInstallString", "D:\\Apps\\Demo\\Uninstall0.exe"}});
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), expected);

    RemoveUninstallEntry(kGuid);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST_F(UninstallEntry, RemovalTakesEverythingBelowTheEntryAndOnlyThat) {
    WriteUninstallEntry(kGuid, "Demo 1.0", "C:\\Demo\\Uninstall0.exe");
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(kGuid) + "\\Added\\Later", Strings({{"a", "b"}}));
    RemoveUninstallEntry(kGuid);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    // An entry that is not there is no error.
    RemoveUninstallEntry(kGuid);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST_F(UninstallEntry, KeyNameThatIsNoSingleEntryWritesAndRemovesNothing) {
    // An empty GUID would put the values into the Uninstall key itself and remove that
    // key with every other program's entry; a backslash reaches into other keys.
    for (const std::string& keyName :
         {std::string(), std::string("\\"), kOtherEntry + std::string("\\Sub")}) {
        SCOPED_TRACE(keyName);
        EXPECT_FALSE(WriteUninstallEntry(keyName, "Demo 1.0", "C:\\Demo\\Uninstall0.exe"));
        RemoveUninstallEntry(keyName);
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
    }
}

TEST_F(UninstallEntry, KeyTheRegistryRefusesRaisesAndWritesNothing) {
    // Key names are limited to 255 characters.
    const std::string tooLong(300, 'k');
    EXPECT_THROW(WriteUninstallEntry(tooLong, "Demo 1.0", "C:\\Demo\\Uninstall0.exe"),
                 PlatformError);
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstall), before_);
}

TEST(FileTypeFormat, OnlyStarDotPatternsOtherThanAllFilesAreRegistered) {
    const std::pair<const char*, bool> cases[] = {
        {"*.Doc", true}, {"*.abc", true}, {"", false},    {"*.*", false},
        {".abc", false}, {"*abc", false}, {"abc", false},
    };
    for (const auto& [format, registrable] : cases)
        EXPECT_EQ(IsRegistrableFormat(format), registrable) << '"' << format << '"';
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
    type.keys["shell"].keys["open"].keys["command"] = Strings({{"", executable + " %1"}});
    type.keys["DefaultIcon"] = Strings({{"", executable + ",0"}});
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, "FileDemo"), type);
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, ".doc"), Strings({{"", "FileDemo"}}));

    // Uninstalling leaves the association.
    WriteUninstallEntry(kGuid, "Demo 1.0", "C:\\Demo\\Uninstall0.exe");
    RemoveUninstallEntry(kGuid);
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, "FileDemo"), type);
    EXPECT_EQ(ReadTree(HKEY_CLASSES_ROOT, ".doc"), Strings({{"", "FileDemo"}}));
}

TEST_F(FileType, FormatOfNoExtensionTouchesNoKey) {
    for (const char* format : {"", "*.*", ".abc", "*"}) {
        RegisterFileType(format, "FileDemo", "Acme File");
        EXPECT_FALSE(ReadTree(HKEY_CLASSES_ROOT, "FileDemo")) << '"' << format << '"';
    }
}

}  // namespace
}  // namespace kolvane
