// Deleting an installed file: one that stays is queued for the next start of the system
// where the run may, and only then.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "package/ExeMod.h"
#include "support/PendingRenames_win.h"
#include "support/RemoveTree_win.h"
#include "uninstaller/InstalledFileRemoval_win.h"

namespace kolvane {
namespace {

// The remover is built from three callbacks: delete, check whether the file is still there, and
// queue it for the next start. A delete that succeeds gives Deleted, and a failed delete of a
// missing file gives Gone. A file still there is queued only when the run may queue, and it counts
// as QueuedForRestart only if the queue takes it.
TEST(InstalledFileRemoval, AFileThatStaysIsQueuedOnlyWhereTheRunMay) {
    const struct {
        const char* what;
        bool deletes, stillThere, mayQueue, queueTakesIt;
        Removal expected;
    } cases[] = {
        {"deleted", true, false, true, true, Removal::Deleted},
        {"already gone", false, false, true, true, Removal::Gone},
        {"in use, queued", false, true, true, true, Removal::QueuedForRestart},
        {"in use, the queue refuses", false, true, true, false, Removal::Stayed},
        {"in use, for the current user alone", false, true, false, true, Removal::Stayed},
    };
    for (const auto& c : cases) {
        std::vector<std::string> queued;
        const FileRemover remover{
            [&](const std::string&) { return c.deletes; },
            [&](const std::string&) { return c.stillThere; },
            [&](const std::string& path) {
                if (c.queueTakesIt) queued.push_back(path);
                return c.queueTakesIt;
            },
        };
        EXPECT_EQ(RemoveInstalledFile("C:\\App\\a.txt", c.mayQueue, remover), c.expected) << c.what;
        // The queue callback records a path only when it accepts one. So in the "current user
        // alone" case an empty list proves the queue was never asked, and exactly one entry is
        // recorded when the file is queued.
        EXPECT_EQ(queued.size(), c.expected == Removal::QueuedForRestart ? 1u : 0u) << c.what;
    }
}

// The restart deletes as the system through whatever stands at the path then: files are
// queued only under a folder that no one but the administrators may rename or change now.
TEST(InstalledFileRemoval, TheQueueIsUsedOnlyUnderAFolderThatOnlyAdministratorsMayChange) {
    // Built fresh beside the test executable and removed at both ends, so an earlier failed run
    // cannot affect this one.
    const std::string parent = ExecutableFolder() + "restart-queue-rule";
    const std::string product = parent + "\\Product";
    testing_support::RemoveTree(parent);
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(product.c_str(), nullptr));
    const AccessEntry administrators{AccountKind::Administrators, true, FILE_ALL_ACCESS, 0};
    const AccessEntry usersModify{AccountKind::Other, true, 0x1301bf, 0x13};
    // Three runs: none of the folders can be changed, then the parent alone can, then the product
    // folder alone can.
    for (const std::string& changeable : {std::string(), parent, product}) {
        SCOPED_TRACE(changeable);
        const std::optional<std::string> refusal =
            RestartQueueRefusal(product + "\\", [&](const std::string& path) {
                FolderSecurity security{FolderOwnerKind::Administrators,
                                        std::vector<AccessEntry>{administrators}};
                // Only the folder under test also gets the usersModify entry.
                if (path == changeable) security.access->push_back(usersModify);
                return security;
            });
        if (changeable.empty())
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_EQ(refusal, FolderRefusal(changeable, {FolderOwnerKind::Administrators,
                                                          std::vector<AccessEntry>{usersModify}}));
    }
    testing_support::RemoveTree(parent);
}

// Each test gets an empty folder, removed again afterwards. pending_ reads the system's queue of
// files to rename or delete at the next start.
class RestartQueue : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::RemoveTree(folder_);
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    void TearDown() override { testing_support::RemoveTree(folder_); }

    const std::string folder_ = ExecutableFolder() + "restart-queue";
    const testing_support::PendingRenames pending_;
};

TEST_F(RestartQueue, AFileHeldOpenIsQueuedAndAReadOnlyOneIsNot) {
    const std::string held = folder_ + "\\held.txt";
    const std::string readOnly = folder_ + "\\read-only.txt";
    WriteStringToFileInFolder("held", "held.txt", folder_ + "\\");
    WriteStringToFileInFolder("kept", "read-only.txt", folder_ + "\\");
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    // Share mode 0 holds the file open alone, so deleting it fails while the handle is open.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    EXPECT_EQ(RemoveInstalledFile(held, true, SystemFileRemover()), Removal::QueuedForRestart);
    // A read-only file also fails to delete, yet it is left in place rather than queued.
    EXPECT_EQ(RemoveInstalledFile(readOnly, true, SystemFileRemover()), Removal::Stayed);
    CloseHandle(holder);
    // Clears the read-only mark again so that TearDown can remove the folder.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_TRUE(pending_.QueuedForDeletion(held));
    // No queued entry mentions the read-only file; a queue that cannot be read counts as empty
    // here.
    EXPECT_EQ(pending_.Read().value_or("").find("read-only.txt"), std::string::npos);
    EXPECT_TRUE(FileExists(held));  // until the restart
}

}  // namespace
}  // namespace kolvane
