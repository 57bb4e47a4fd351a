// The access list a per-machine installation gives the folders it creates, read back
// through the system's own reader of descriptors; and the owners of an existing
// destination that it accepts.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "installer/DestinationFolder_win.h"
#include "support/FolderFiles_win.h"
#include "support/RemoveTree_win.h"

namespace kolvane {
namespace {

struct Entry {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK rights;
};

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

TEST(MachineFolder, OnlyAdministratorsAndTheSystemMayChangeItAndNothingComesFromAbove) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        kMachineFolderAccess, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries of the folder above would pass on";

    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
    ASSERT_TRUE(present && list);
    const std::vector<Entry> expected = {
        {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
        {WinLocalSystemSid, FILE_ALL_ACCESS},
        {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
    };
    ASSERT_EQ(list->AceCount, expected.size());
    for (DWORD i = 0; i < list->AceCount; ++i) {
        SCOPED_TRACE(i);
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(list, i, &raw));
        const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // Passed on to every file and folder inside.
        EXPECT_EQ(entry->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_TRUE(IsSid(const_cast<DWORD*>(&entry->SidStart), expected[i].who));
        EXPECT_EQ(entry->Mask, expected[i].rights);
        // Users may read and run, never write, delete or change the access list.
        if (expected[i].who == WinBuiltinUsersSid) {
            EXPECT_EQ(entry->Mask &
                          (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER),
                      0u);
        }
    }
    LocalFree(descriptor);
}

// What the seam reads for a folder owned by `owner` whose access list trusts no one else.
FolderSecurity Owned(FolderOwnerKind owner) {
    return {owner,
            std::vector<AccessEntry>{{AccountKind::Administrators, true, FILE_ALL_ACCESS, 0}}};
}

std::string FreshFolder(const std::string& name) {
    char buffer[MAX_PATH];
    const std::string folder = std::string(buffer, GetTempPathA(MAX_PATH, buffer)) + name;
    testing_support::RemoveTree(folder);
    return folder;
}

// Under Wine a folder's owner is whoever runs the program, whoever made it: it keeps no
// owner of its own. What Wine does show is that the real reader sorts it as the running
// account, which the rule accepts; the refusals are proved through the reader the
// preparation takes, on a folder that stays as it was.
TEST(MachineFolder, WineKeepsNoOwnerOfItsOwn_AnExistingDestinationIsUsedOnlyWhenItsOwnerIsTrusted) {
    const std::string parent = FreshFolder("kolvane-owner-test");
    const std::string dest = parent + "\\dest";
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
    const HANDLE planted = CreateFileA((dest + "\\planted.dll").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    CloseHandle(planted);
    const std::vector<std::string> before = testing_support::FilesIn(dest + "\\");
    std::vector<std::string> made;  // nothing while the destination is there

    const FolderOwnerKind real = OwnerKindOf(dest);
    EXPECT_TRUE(real == FolderOwnerKind::RunningAccount || real == FolderOwnerKind::Administrators)
        << static_cast<int>(real);
    EXPECT_EQ(OwnerKindOf(parent + "\\missing"), FolderOwnerKind::Unreadable);
    EXPECT_NO_THROW(PrepareDestination(dest, InstallScope::AllUsers, made));

    // Every folder from the drive's root down is asked about: whoever owns one of them may
    // rename the destination away and put another in its place.
    std::vector<std::string> onTheWay = {parent.substr(0, 3)};
    for (size_t slash = parent.find('\\', 3); slash != std::string::npos;
         slash = parent.find('\\', slash + 1))
        onTheWay.push_back(parent.substr(0, slash));
    onTheWay.push_back(parent);
    onTheWay.push_back(dest);
    const struct {
        FolderOwnerKind owner;
        bool accepted;
    } cases[] = {
        {FolderOwnerKind::Administrators, true},     {FolderOwnerKind::System, true},
        {FolderOwnerKind::TrustedInstaller, true},   {FolderOwnerKind::RunningAccount, true},
        {FolderOwnerKind::DriveKeepsNoOwners, true}, {FolderOwnerKind::OtherAccount, false},
        {FolderOwnerKind::Unreadable, false},
    };
    for (const std::string& owned : {onTheWay.front(), parent, dest}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(owned + ", owner " + std::to_string(static_cast<int>(c.owner)));
            std::vector<std::string> asked;
            const auto reader = [&](const std::string& folder) {
                asked.push_back(folder);
                return Owned(folder == owned ? c.owner : FolderOwnerKind::Administrators);
            };
            if (c.accepted) {
                EXPECT_NO_THROW(
                    PrepareDestination(dest + "\\", InstallScope::AllUsers, made, reader));
                EXPECT_EQ(asked, onTheWay);
            } else {
                try {
                    PrepareDestination(dest + "\\", InstallScope::AllUsers, made, reader);
                    ADD_FAILURE() << "not refused";
                } catch (const std::runtime_error& error) {
                    EXPECT_EQ(error.what(), *FolderOwnerRefusal(owned, c.owner));
                }
            }
            EXPECT_EQ(testing_support::FilesIn(dest + "\\"), before);
        }
    }

    // A destination the run creates has no earlier owner to ask about; the folders above it
    // have.
    const std::string deeper = dest + "\\made\\deeper";
    std::vector<std::string> asked;
    PrepareDestination(deeper, InstallScope::AllUsers, made, [&](const std::string& folder) {
        asked.push_back(folder);
        return Owned(FolderOwnerKind::Administrators);
    });
    EXPECT_EQ(asked, onTheWay);
    EXPECT_NE(GetFileAttributesA(deeper.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(made, (std::vector<std::string>{dest + "\\made", deeper}));
    testing_support::RemoveTree(parent);
}

// What goes into the destination whether or not it exists (the uninstaller of a package
// without files) is refused as a file would be, and makes no folder.
TEST(MachineFolder, ACheckRefusesAsThePreparationDoesAndMakesNothing) {
    const std::string parent = FreshFolder("kolvane-check-test");
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    const auto otherOwnsParent = [&](const std::string& folder) {
        return Owned(folder == parent ? FolderOwnerKind::OtherAccount
                                      : FolderOwnerKind::Administrators);
    };
    const auto administratorsOwn = [](const std::string&) {
        return Owned(FolderOwnerKind::Administrators);
    };
    const std::string deeper = parent + "\\made\\deeper";
    EXPECT_THROW(CheckDestination(parent, InstallScope::AllUsers, otherOwnsParent),
                 std::runtime_error);
    EXPECT_THROW(CheckDestination(deeper, InstallScope::AllUsers, otherOwnsParent),
                 std::runtime_error);
    EXPECT_NO_THROW(CheckDestination(parent, InstallScope::CurrentUser, otherOwnsParent));
    EXPECT_NO_THROW(CheckDestination(deeper, InstallScope::AllUsers, administratorsOwn));
    EXPECT_EQ(GetFileAttributesA((parent + "\\made").c_str()), INVALID_FILE_ATTRIBUTES);
    testing_support::RemoveTree(parent);
}

// An installation for the current user alone runs with the user's rights, into folders the
// user may change anyway: an existing one is used whoever owns it, and a missing one takes
// the rights the user's folder above passes on.
TEST(UserFolder, KeepsTheUsersOwnRightsWhoeverOwnsItAndMakesNoFolderWithTheMachinesAccessList) {
    const std::string parent = FreshFolder("kolvane-user-folder-test");
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    std::vector<std::string> made;
    bool asked = false;
    const auto otherOwner = [&](const std::string&) {
        asked = true;
        return Owned(FolderOwnerKind::OtherAccount);
    };
    EXPECT_NO_THROW(PrepareDestination(parent, InstallScope::CurrentUser, made, otherOwner));
    const std::string missing = parent + "\\made\\deeper";
    EXPECT_NO_THROW(PrepareDestination(missing, InstallScope::CurrentUser, made, otherOwner));
    EXPECT_FALSE(asked);
    EXPECT_EQ(made, (std::vector<std::string>{parent + "\\made", missing}));
    testing_support::RemoveTree(parent);
}

}  // namespace
}  // namespace kolvane
