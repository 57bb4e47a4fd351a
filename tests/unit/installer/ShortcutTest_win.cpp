// Links in the user's shell folders, read back through the shell's own link object.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/Shortcut_win.h"
#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "support/RemoveTree_win.h"
#include "support/ShellFiles_win.h"

namespace kolvane {
namespace {

constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kArguments[] = "Create_Shortcut";

using testing_support::FilesIn;
using testing_support::ReadLink;

void WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A value as it was: its name as stored (names ignore case, "Startup" finds "StartUp"),
// its type and bytes, or nothing when it was not there.
struct SavedValue {
    HKEY key;
    std::string name;
    std::optional<std::pair<DWORD, std::string>> data;
};

SavedValue Save(HKEY key, const std::string& name) {
    char stored[MAX_PATH];
    BYTE data[4 * MAX_PATH];
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof stored, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, index, stored, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            return {key, name, std::nullopt};
        if (lstrcmpiA(stored, name.c_str()) == 0)
            return {key, stored, std::pair(type, std::string(data, data + dataSize))};
    }
}

void Restore(const SavedValue& saved) {
    RegDeleteValueA(saved.key, saved.name.c_str());
    if (saved.data)
        RegSetValueExA(saved.key, saved.name.c_str(), 0, saved.data->first,
                       reinterpret_cast<const BYTE*>(saved.data->second.data()),
                       static_cast<DWORD>(saved.data->second.size()));
}

void SetString(HKEY key, const std::string& name, const std::string& value) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

// Points the three shell folders the setup uses at folders of the test's own, and puts
// back what the user's profile held afterwards. The shell rewrites the "Shell Folders"
// values from the "User Shell Folders" ones whenever it looks a folder up (creating a
// link does, for the desktop), so both are pointed.
class Shortcuts : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        root_ = ExecutableFolder() + "shortcut-test";
        testing_support::RemoveTree(root_);
        CreateDirectoryA(root_.c_str(), nullptr);
        for (HKEY* key : {&folders_, &userFolders_}) {
            const std::string path = key == &folders_ ? kShellFolders : kUserShellFolders;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                      KEY_READ | KEY_WRITE, nullptr, key, nullptr),
                      ERROR_SUCCESS);
        }
        for (const char* kind : {"Programs", "Desktop", "Startup"}) {
            const std::string folder = root_ + "\\" + kind;
            CreateDirectoryA(folder.c_str(), nullptr);
            for (HKEY key : {folders_, userFolders_}) {
                saved_.push_back(Save(key, kind));
                SetString(key, saved_.back().name, folder);
            }
        }
        WriteFile(root_ + "\\App.exe", "MZ");
        WriteFile(root_ + "\\tool", "MZ");
    }
    void TearDown() override {
        for (const SavedValue& saved : saved_) Restore(saved);
        RegCloseKey(folders_);
        RegCloseKey(userFolders_);
        testing_support::RemoveTree(root_);
        CoUninitialize();
    }

    std::string Folder(const std::string& kind) const { return root_ + "\\" + kind; }

    std::string root_;
    HKEY folders_ = nullptr;
    HKEY userFolders_ = nullptr;
    std::vector<SavedValue> saved_;
};

TEST_F(Shortcuts, EachFolderGetsItsOwnLinkAndLosesItAgain) {
    // The caller hands over the target lower-cased, as the setup computes it.
    const std::string target = Lower(root_ + "\\App.exe");
    // Links of an earlier installation are replaced.
    WriteFile(Folder("Desktop") + "\\app.lnk", "not a link");

    for (const std::string kind : {"Programs", "Desktop", "Startup"}) {
        SCOPED_TRACE(kind);
        UpdateShortcut(target, kArguments, kind, false);
        EXPECT_EQ(FilesIn(Folder(kind) + "\\"), std::vector<std::string>{"app.lnk"});
        const std::optional<testing_support::LinkInfo> link = ReadLink(Folder(kind) + "\\app.lnk");
        ASSERT_TRUE(link);
        EXPECT_EQ(Lower(link->target), target);
        EXPECT_EQ(link->arguments, kArguments);
    }
    for (const std::string kind : {"Programs", "Desktop", "Startup"}) {
        UpdateShortcut(target, kArguments, kind, true);
        EXPECT_TRUE(FilesIn(Folder(kind) + "\\").empty()) << kind;
        // Removing a link that is not there is no error.
        UpdateShortcut(target, kArguments, kind, true);
    }
}

TEST_F(Shortcuts, RemovingLeavesALinkOfTheSameNameThatStartsAnotherProgram) {
    // Another installation of the same program, for all users beside one for the current
    // user, has a link of the same name in the same folder.
    CreateDirectoryA((root_ + "\\other").c_str(), nullptr);
    WriteFile(root_ + "\\other\\App.exe", "MZ");
    const std::string ours = Lower(root_ + "\\App.exe");
    const std::string other = Lower(root_ + "\\other\\App.exe");
    UpdateShortcut(other, kArguments, "Desktop", false);
    UpdateShortcut(ours, kArguments, "Desktop", true);
    const std::optional<testing_support::LinkInfo> link = ReadLink(Folder("Desktop") + "\\app.lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(Lower(link->target), other);
    // Nor is a file of that name that is no link at all removed.
    WriteFile(Folder("Programs") + "\\app.lnk", "not a link");
    UpdateShortcut(ours, kArguments, "Programs", true);
    EXPECT_EQ(FilesIn(Folder("Programs") + "\\"), std::vector<std::string>{"app.lnk"});
    // The link of the other installation goes with it, whatever the case of its path.
    std::string upper = other;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    UpdateShortcut(upper, kArguments, "Desktop", true);
    EXPECT_TRUE(FilesIn(Folder("Desktop") + "\\").empty());
}

TEST_F(Shortcuts, LinkIsNamedAfterTheTargetWithItsExtensionReplaced) {
    const struct {
        const char* target;
        const char* link;
    } cases[] = {
        {"\\tool", "tool.lnk"},
        {"\\app.exe", "app.lnk"},
        {"\\app.setup.exe", "app.setup.lnk"},
        {".d\\tool", "tool.lnk"},  // a dot in a folder name is no extension
    };
    for (const auto& c : cases) {
        UpdateShortcut(Lower(root_ + c.target), kArguments, "Desktop", false);
        EXPECT_EQ(FilesIn(Folder("Desktop") + "\\"), std::vector<std::string>{c.link}) << c.target;
        UpdateShortcut(Lower(root_ + c.target), kArguments, "Desktop", true);
    }
}

TEST_F(Shortcuts, FolderValueThatIsNotThereGivesNoLinkAndNoError) {
    for (HKEY key : {folders_, userFolders_}) RegDeleteValueA(key, "Startup");
    const std::string target = Lower(root_ + "\\app.exe");
    for (const bool remove : {false, true}) {
        UpdateShortcut(target, kArguments, "Startup", remove);
        UpdateShortcut(target, kArguments, "No Such Folder", remove);
    }
    for (const char* kind : {"Programs", "Desktop", "Startup"})
        EXPECT_TRUE(FilesIn(Folder(kind) + "\\").empty()) << kind;
    EXPECT_EQ(FilesIn(root_ + "\\").size(), 2u);  // the two targets, nothing beside them
}

// A link that cannot be written is an error the setup undoes, and a name held by anything
// but a file of its own is never written through: what it leads to stays as it was.
TEST_F(Shortcuts, ALinkThatCannotBeWrittenOrWhoseNameIsHeldRaisesAndChangesNothing) {
    const std::string target = Lower(root_ + "\\app.exe");
    const std::string link = Folder("Desktop") + "\\app.lnk";
    WriteFile(root_ + "\\victim.txt", "victim");
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string error;
    } cases[] = {
        {"a folder", [&] { CreateDirectoryA(link.c_str(), nullptr); },
         "The link \"" + link + "\" was not made: "},
        {"a second name",
         [&] { CreateHardLinkA(link.c_str(), (root_ + "\\victim.txt").c_str(), nullptr); },
         "The link \"" + link + "\" was not made: "},
        {"a missing folder",
         [&] {
             for (HKEY key : {folders_, userFolders_})
                 SetString(key, "Desktop", root_ + "\\missing\\Desktop");
         },
         "Cannot create file \"" + root_ + "\\missing\\Desktop\\app.lnk\". "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const std::vector<std::string> before = FilesIn(Folder("Desktop") + "\\");
        try {
            UpdateShortcut(target, kArguments, "Desktop", false);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
        EXPECT_EQ(FilesIn(Folder("Desktop") + "\\"), before);
        EXPECT_EQ(FilesIn(root_ + "\\"),
                  (std::vector<std::string>{"App.exe", "tool", "victim.txt"}));
        std::string victim(16, '\0');
        HANDLE file = CreateFileA((root_ + "\\victim.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        ReadFile(file, victim.data(), static_cast<DWORD>(victim.size()), &got, nullptr);
        CloseHandle(file);
        EXPECT_EQ(victim.substr(0, got), "victim");
        RemoveDirectoryA(link.c_str());
        DeleteFileA(link.c_str());
    }
}

TEST_F(Shortcuts, LinkObjectThatCannotBeHadRaisesAReadableError) {
    // A thread that never initialised COM cannot create the link object.
    std::string error;
    std::thread([&] {
        try {
            UpdateShortcut(Lower(root_ + "\\app.exe"), kArguments, "Desktop", false);
        } catch (const PlatformError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error.rfind("Cannot create the shell link object. ", 0), 0u) << error;
    EXPECT_TRUE(FilesIn(Folder("Desktop") + "\\").empty());
}

}  // namespace
}  // namespace kolvane
