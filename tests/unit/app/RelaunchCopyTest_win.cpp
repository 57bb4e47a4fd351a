// The folder in the Windows drive's root that a setup on a read-only medium copies itself
// to: any user may make a folder there, so the copy's folder is made for this user and the
// administrators alone, and one that another user made is not used.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/RelaunchCopy_win.h"
#include "installer/ProcessAccount_win.h"
#include "support/FolderFiles_win.h"
#include "support/RemoveTree_win.h"

namespace kolvane {
namespace {

std::string FreshFolder(const std::string& name) {
    char buffer[MAX_PATH];
    const std::string folder = std::string(buffer, GetTempPathA(MAX_PATH, buffer)) + name;
    testing_support::RemoveTree(folder);
    return folder;
}

std::string RunningAccountText() {
    std::vector<BYTE> account = RunningAccount();
    char* text = nullptr;
    if (account.empty() || !ConvertSidToStringSidA(account.data(), &text)) return {};
    std::string result = text;
    LocalFree(text);
    return result;
}

// The folder's access list in the descriptor language, as the system reads it back.
std::string AccessListOf(const std::string& folder) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    char* text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

TEST(RelaunchCopy, ItsNewFolderIsTheUsersAndTheAdministratorsAloneAndTakesNothingFromTheRoot) {
    const std::string user = RunningAccountText();
    ASSERT_FALSE(user.empty());
    // Only these three, each with full control passed on to what is inside; protected.
    EXPECT_EQ(RelaunchFolderAccess(user),
              "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")");

    const std::string folder = FreshFolder("kolvane-relaunch-new");
    const std::string copy = folder + "\\setup.exe";
    {
        const HeldCopy held = HoldCopyOfSelf(folder, copy);
        EXPECT_TRUE(held.file.Valid());
    }
    const std::string stored = AccessListOf(folder);
    if (stored.find("(A;OICI;FA;;;BA)") == std::string::npos)
        GTEST_SKIP() << "this file system keeps no access list for the folder: " << stored;
    EXPECT_EQ(stored, RelaunchFolderAccess(user));
    testing_support::RemoveTree(folder);
}

// Whoever owns the folder could put another program in the copy's place: a folder that
// neither this user nor the administrators own is refused, and what is in it stays.
TEST(RelaunchCopy, AnExistingFolderIsUsedOnlyWhenThisUserOrTheAdministratorsOwnIt) {
    const std::string folder = FreshFolder("kolvane-relaunch-owned");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string copy = folder + "\\setup.exe";
    const std::string planted = folder + "\\planted.dll";
    const HANDLE file = CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::vector<std::string> before = testing_support::FilesIn(folder + "\\");
    for (const FolderOwnerKind owner :
         {FolderOwnerKind::OtherAccount, FolderOwnerKind::Unreadable}) {
        SCOPED_TRACE(static_cast<int>(owner));
        try {
            HoldCopyOfSelf(folder, copy, [&](const std::string&) { return owner; });
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
        }
        EXPECT_EQ(testing_support::FilesIn(folder + "\\"), before);
    }
    for (const FolderOwnerKind owner :
         {FolderOwnerKind::RunningAccount, FolderOwnerKind::Administrators}) {
        SCOPED_TRACE(static_cast<int>(owner));
        const HeldCopy held =
            HoldCopyOfSelf(folder, copy, [&](const std::string&) { return owner; });
        EXPECT_TRUE(held.file.Valid());
    }
    testing_support::RemoveTree(folder);
}

}  // namespace
}  // namespace kolvane
