// The access list a per-machine installation gives the folders it creates, read back
// through the system's own reader of descriptors.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <vector>

#include "installer/DestinationFolder_win.h"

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

}  // namespace
}  // namespace kolvane
