// Where a setup installs and where its log goes, whatever the command line, the current
// folder or the place it runs from.
#include <gtest/gtest.h>

#include "installer/DestinationFolder.h"
#include "installer/InstallerState.h"

namespace kolvane {
namespace {

TEST(DestinationRefusal, OnlyAFullPathIsUsed) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Program Files\\My App", true},
        {"c:/apps", true},
        {"E:\\", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\apps", true},
        {"\\\\?\\C:\\apps", true},
        // Each of these would follow whatever drive or folder is current.
        {"apps", false},
        {".\\apps", false},
        {"..", false},
        {"C:apps", false},
        {"C:", false},
        {"\\apps", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
    };
    for (const auto& [folder, usable] : cases) {
        EXPECT_EQ(IsFullPath(folder), usable) << folder;
        const std::optional<std::string> refusal = DestinationRefusal(folder);
        EXPECT_EQ(!refusal, usable) << folder;
        if (refusal) {
            // Each refusal quotes the given folder.
            EXPECT_NE(refusal->find(std::string("\"") + folder + "\""), std::string::npos)
                << *refusal;
        }
    }
    EXPECT_EQ(
        DestinationRefusal(""),
        "The destination folder given with /D= is empty. Give the full path of a folder, such "
        "as /D=C:\\Program Files\\My Product. Nothing was installed.");
}

TEST(AbsolutePath, ARelativePathMeansTheFolderItWasGivenIn) {
    struct Case {
        const char* path;
        const char* folder;
        const char* absolute;
    };
    const Case cases[] = {
        {"setup.log", "C:\\start", "C:\\start\\setup.log"},
        {"logs\\setup.log", "C:\\", "C:\\logs\\setup.log"},
        {"..\\setup.log", "C:\\start", "C:\\start\\..\\setup.log"},
        {"\\setup.log", "D:\\a\\b", "D:\\setup.log"},
        {"\\setup.log", "\\\\server\\share\\setups", "\\\\server\\share\\setup.log"},
        {"setup.log", "\\\\server\\share\\setups", "\\\\server\\share\\setups\\setup.log"},
        {"E:setup.log", "C:\\start", "E:\\setup.log"},
        {"E:\\logs\\setup.log", "C:\\start", "E:\\logs\\setup.log"},
        {"\\\\server\\share\\setup.log", "C:\\start", "\\\\server\\share\\setup.log"},
        {"setup.log", "", "setup.log"},
        {"", "C:\\start", ""},
    };
    // A leading backslash takes the drive or share root of `folder`, and a drive-relative path
    // gets that drive's root. ".." is kept, not resolved. An empty folder leaves the path as it
    // is, and an empty path stays empty.
    for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path, c.folder), c.absolute) << c.path;
}

TEST(Destination, ASetupOnANetworkPathProposesTheSystemDrive) {
    struct Case {
        const char* current;
        const char* fallback;
        const char* script;
        const char* folder;
    };
    const Case cases[] = {
        {"D:\\setups", "C:\\", "C:\\Program Files\\My Product", "D:\\Program Files\\My Product"},
        {"\\\\server\\share\\setups", "C:\\", "E:\\Program Files\\My Product",
         "C:\\Program Files\\My Product"},
        {"\\\\server\\share", "C:\\", "Tools", "C:\\Tools"},
        // The uninstaller's destination is its own folder, wherever that is.
        {"\\\\server\\share\\My Product", "", "\\\\server\\share\\My Product\\",
         "\\\\server\\share\\My Product\\"},
    };
    for (const Case& c : cases) {
        InstallerState state;
        state.DestFolder = c.script;
        // PlaceOnCurrentDrive splits the script folder into DriveRoot and DestFolder and puts it
        // on the current folder's drive. On a UNC current folder it uses `fallback`, and a
        // relative script folder goes under that root. With an empty fallback, a UNC script folder
        // is kept whole.
        PlaceOnCurrentDrive(c.current, state, c.fallback);
        EXPECT_EQ(state.DriveRoot + state.DestFolder, c.folder) << c.current;
    }
}

TEST(Destination, AFolderEveryProductSharesGetsTheProductsOwnFolder) {
    const std::vector<std::string> programs = {"C:\\Program Files", "C:\\Program Files (x86)"};
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\", "C:\\Program Files\\My Product\\"},
        {"C:\\Program Files", "C:\\Program Files\\My Product\\"},
        {"C:\\Program Files (x86)\\", "C:\\Program Files (x86)\\My Product\\"},
        // The setup moves the script's folder to its own drive: the same folder there.
        {"D:\\PROGRAM FILES\\\\", "D:\\PROGRAM FILES\\My Product\\"},
        {"C:/Program Files/", "C:/Program Files\\My Product\\"},
        {"C:\\", "C:\\My Product\\"},
        {"C:\\\\", "C:\\My Product\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\My Product\\"},
        // A folder of its own stays as it is.
        {"C:\\Program Files\\My Product\\", "C:\\Program Files\\My Product\\"},
        {"C:\\Program Files\\Other", "C:\\Program Files\\Other"},
        {"C:\\Program Files Old\\", "C:\\Program Files Old\\"},
        {"E:\\Apps", "E:\\Apps"},
        {"\\\\server\\share\\apps", "\\\\server\\share\\apps"},
    };
    for (const auto& [folder, installed] : cases)
        EXPECT_EQ(InstallFolderFor(folder, "My Product", programs), installed) << folder;
    // A product's name that is no plain file name names no folder.
    EXPECT_EQ(InstallFolderFor("C:\\", "..\\..\\Windows", programs), "C:\\Program\\");
    // An empty product name leaves the folder as given.
    EXPECT_EQ(InstallFolderFor("C:\\Program Files\\", "", {}), "C:\\Program Files\\");
}

}  // namespace
}  // namespace kolvane
