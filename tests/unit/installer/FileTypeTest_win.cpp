// The file type: written to open with the installed program, noted in the installation's
// entry, and given back at uninstall as it was; the classes around it compared before and
// after.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/FileType_win.h"
#include "installer/Registration_win.h"
#include "support/RegistryTree_win.h"
#include "ui/Registry_win.h"

namespace kolvane {
namespace {

using testing_support::ReadTree;
using testing_support::RegistryTree;
using testing_support::RestoreTree;
using testing_support::Strings;
using testing_support::WriteTree;

constexpr char kGuid[] = "{5E0C7A1B-3D2F-4B6A-9C81-0F4E2D7B9A10}";
constexpr char kUninstaller[] = "C:\\Demo\\Uninstall0.exe";
constexpr InstallScope kMachine = InstallScope::AllUsers;
constexpr InstallScope kUser = InstallScope::CurrentUser;

HKEY RootOf(InstallScope scope) {
    return scope == kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string ClassPath(const std::string& key) {
    return "Software\\Classes\\" + key;
}

std::string EntryPath() {
    return std::string(kUninstallKey) + "\\" + kGuid;
}

FileType Demo(InstallScope scope, const std::string& program = "C:\\Demo\\app.exe") {
    return {scope, ".doc", "FileDemo", "Acme File", program};
}

// The type "FileDemo" as registering Demo() writes it.
RegistryTree DemoType() {
    RegistryTree type = Strings({{"", "Acme File"}});
    // Quoted: the program's path may hold blanks, and so may the document's.
    type.keys["shell"].keys["open"].keys["command"] =
        Strings({{"", "\"C:\\Demo\\app.exe\" \"%1\""}});
    type.keys["DefaultIcon"] = Strings({{"", "\"C:\\Demo\\app.exe\",0"}});
    return type;
}

// An extension another program registered, with more than a default value, of a type
// other than a plain string.
RegistryTree EarlierExtension() {
    RegistryTree extension = Strings({{"Content Type", "text/x"}});
    extension.values[""] = {REG_EXPAND_SZ, std::string("OtherType\0", 10)};
    extension.keys["ShellNew"] = Strings({{"NullFile", ""}});
    return extension;
}

// A list of names as REG_MULTI_SZ keeps it.
std::string MultiString(const std::vector<std::string>& items) {
    std::wstring text;
    for (const std::string& item : items) text += std::wstring(item.begin(), item.end()) + L'\0';
    text += L'\0';
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The keys a type is written to and the installation's entry, in both scopes, saved and
// cleared before each test and put back after it; "Other" is another program's class.
class FileTypeTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            for (const char* key : {"FileDemo", ".doc", "Other"})
                saved_.push_back({root, ClassPath(key), {}});
            saved_.push_back({root, EntryPath(), {}});
        }
        for (Saved& saved : saved_) {
            saved.tree = ReadTree(saved.root, saved.path);
            RestoreTree(saved.root, saved.path, std::nullopt);
        }
    }
    void TearDown() override {
        for (const Saved& saved : saved_) RestoreTree(saved.root, saved.path, saved.tree);
    }

    // The installation's entry, naming its uninstaller, as the run writes it first.
    static void WriteEntry(InstallScope scope, const std::string& uninstaller = kUninstaller) {
        InstalledProduct product;
        product.displayName = "Demo 1.0";
        product.uninstallCommand = "\"" + uninstaller + "\"";
        ASSERT_TRUE(WriteUninstallEntry(scope, kGuid, product));
    }

    // Everything a type or its removal may touch in the scope's classes.
    static std::map<std::string, std::optional<RegistryTree>> Classes(InstallScope scope) {
        std::map<std::string, std::optional<RegistryTree>> classes;
        for (const char* key : {"FileDemo", ".doc", "Other"})
            classes[key] = ReadTree(RootOf(scope), ClassPath(key));
        return classes;
    }

    struct Saved {
        HKEY root;
        std::string path;
        std::optional<RegistryTree> tree;
    };
    std::vector<Saved> saved_;
};

TEST_F(FileTypeTest, ANewTypeOpensWithTheInstalledProgramAndGoesWithoutATrace) {
    for (const InstallScope scope : {kMachine, kUser}) {
        SCOPED_TRACE(scope == kMachine ? "for all users" : "for the user");
        const InstallScope other = scope == kMachine ? kUser : kMachine;
        const auto before = Classes(scope);
        const auto otherBefore = Classes(other);
        WriteEntry(scope);

        RegisterFileType(Demo(scope), kGuid);
        EXPECT_EQ(ReadTree(RootOf(scope), ClassPath("FileDemo")), DemoType());
        EXPECT_EQ(ReadTree(RootOf(scope), ClassPath(".doc")), Strings({{"", "FileDemo"}}));
        EXPECT_EQ(Classes(other), otherBefore);

        EXPECT_TRUE(RemoveFileType(Demo(scope), kGuid, "c:\\demo\\UNINSTALL0.EXE"));
        EXPECT_EQ(Classes(scope), before);
        EXPECT_EQ(Classes(other), otherBefore);
        RestoreTree(RootOf(scope), EntryPath(), std::nullopt);
    }
}

// Installed, reinstalled into the same place, removed: the earlier extension and type come
// back byte for byte, with their other values and keys.
TEST_F(FileTypeTest, AnEarlierTypeComesBackByteForByteAfterAReinstall) {
    WriteTree(HKEY_LOCAL_MACHINE, ClassPath(".doc"), EarlierExtension());
    RegistryTree earlierType = Strings({{"", "Old description"}, {"EditFlags", "x"}});
    earlierType.keys["shell"].keys["edit"].keys["command"] = Strings({{"", "notepad.exe %1"}});
    WriteTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo"), earlierType);
    const auto before = Classes(kMachine);
    WriteEntry(kMachine);

    RegisterFileType(Demo(kMachine), kGuid);
    RegisterFileType(Demo(kMachine), kGuid);
    RegistryTree expected = DemoType();
    expected.values["EditFlags"] = earlierType.values["EditFlags"];
    expected.keys["shell"].keys["edit"] = earlierType.keys["shell"].keys["edit"];
    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo")), expected);

    EXPECT_TRUE(RemoveFileType(Demo(kMachine), kGuid, kUninstaller));
    EXPECT_EQ(Classes(kMachine), before);
}

// What another product did since is its own: a type whose command starts another program
// stays whole, an extension that names another type stays.
TEST_F(FileTypeTest, WhatAnotherProductTookSinceStays) {
    const struct {
        const char* what;
        std::function<void()> takeOver;
        const char* extensionAfter;  // nothing: the key is gone
        bool typeStays;
    } cases[] = {
        {"the extension",
         [] {
             WriteTree(HKEY_LOCAL_MACHINE, ClassPath(".doc"), Strings({{"", "Other"}}));
         },
         "Other", false},
        {"the type",
         [] {
             WriteTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo\\shell\\open\\command"),
                       Strings({{"", "\"C:\\Other\\other.exe\" \"%1\""}}));
         },
         "FileDemo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteEntry(kMachine);
        RegisterFileType(Demo(kMachine), kGuid);
        c.takeOver();
        const std::optional<RegistryTree> type =
            ReadTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo"));

        EXPECT_TRUE(RemoveFileType(Demo(kMachine), kGuid, kUninstaller));
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath(".doc")),
                  Strings({{"", c.extensionAfter}}));
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo")),
                  c.typeStays ? type : std::nullopt);
        for (const char* key : {"FileDemo", ".doc"})
            RestoreTree(HKEY_LOCAL_MACHINE, ClassPath(key), std::nullopt);
    }
}

// The record is read as found: damaged, missing, or another installation's, it never
// makes the uninstaller delete what is not its own. Only the values that still hold what
// the installation wrote go; other values, other classes and keys it cannot tell it made
// stay.
TEST_F(FileTypeTest, AMalformedRecordDeletesNothingThatIsNotOurs) {
    const std::string record = EntryPath() + "\\" + kEarlierFileTypeKey;
    const auto setMade = [record](DWORD type, const std::string& bytes) {
        RegistryTree made;
        made.values["Made"] = {type, bytes};
        WriteTree(HKEY_LOCAL_MACHINE, record, made);
    };
    const std::string everyKey =
        MultiString({"FileDemo\\shell\\open\\command", "FileDemo\\shell\\open", "FileDemo\\shell",
                     "FileDemo\\DefaultIcon", "FileDemo", ".doc"});
    const struct {
        const char* what;
        std::function<void()> damage;
        bool extensionBack;  // whether .doc's earlier default comes back, or it just goes
    } cases[] = {
        {"no record", [record] { RegDeleteTreeA(HKEY_LOCAL_MACHINE, record.c_str()); }, false},
        {"another installation's entry", [] { WriteEntry(kMachine, "C:\\Other\\Uninstall0.exe"); },
         false},
        {"made keys as a plain string", [&] { setMade(REG_SZ, everyKey); }, true},
        {"odd bytes as the made keys", [&] { setMade(REG_MULTI_SZ, "\xFF\xFE\x01"); }, true},
        {"other classes as the made keys",
         [&] {
             setMade(REG_MULTI_SZ, MultiString({"Other", "..\\Other", "Software"}));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTree(HKEY_LOCAL_MACHINE, ClassPath(".doc"), EarlierExtension());
        WriteTree(HKEY_LOCAL_MACHINE, ClassPath("Other"), Strings({{"", "kept"}}));
        WriteEntry(kMachine);
        RegisterFileType(Demo(kMachine), kGuid);
        c.damage();

        RemoveFileType(Demo(kMachine), kGuid, kUninstaller);
        RegistryTree extension = EarlierExtension();
        if (!c.extensionBack) extension.values.erase("");
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath(".doc")), extension);
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath("Other")), Strings({{"", "kept"}}));
        // The type's own values went; its keys, which no sound record names, stay empty.
        RegistryTree emptyType;
        emptyType.keys["shell"].keys["open"].keys["command"] = {};
        emptyType.keys["DefaultIcon"] = {};
        EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, ClassPath("FileDemo")), emptyType);
        for (const char* key : {"FileDemo", ".doc", "Other"})
            RestoreTree(HKEY_LOCAL_MACHINE, ClassPath(key), std::nullopt);
        RestoreTree(HKEY_LOCAL_MACHINE, EntryPath(), std::nullopt);
    }
}

// A run that fails undoes the record with the type: the earlier extension and entry come
// back exactly, and the keys the run made go.
TEST_F(FileTypeTest, ARecordedRegistrationIsUndoneToTheLastByte) {
    WriteTree(HKEY_LOCAL_MACHINE, ClassPath(".doc"), EarlierExtension());
    RegistryTree earlierEntry = Strings({{"DisplayName", "Demo 0.9"}, {"Publisher", "kept"}});
    earlierEntry.values["EstimatedSize"] = {REG_DWORD, std::string("\x10\0\0\0", 4)};
    WriteTree(HKEY_LOCAL_MACHINE, EntryPath(), earlierEntry);
    const std::optional<RegistryTree> uninstallBefore = ReadTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    const auto before = Classes(kMachine);

    std::vector<std::function<bool()>> undo;
    {
        const RegistryChangeRecorder recorder([&](std::function<bool()> step, const std::string&) {
            undo.push_back(std::move(step));
        });
        WriteEntry(kMachine);
        RegisterFileType(Demo(kMachine), kGuid);
    }
    ASSERT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, EntryPath() + "\\" + kEarlierFileTypeKey));
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) EXPECT_TRUE((*step)());

    EXPECT_EQ(ReadTree(HKEY_LOCAL_MACHINE, kUninstallKey), uninstallBefore);
    EXPECT_EQ(Classes(kMachine), before);
}

}  // namespace
}  // namespace kolvane
