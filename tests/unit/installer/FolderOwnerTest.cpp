/*
 * Exercises the pure rules that decide whether a folder may take an installation for everyone.
 * FolderOwnerRefusal turns an owner kind into no objection or a message. FolderRefusal asks about
 * the owner first, then about the folder's access entries, refusing when other accounts may rename
 * the folder, change its rights or remove what lies inside. FolderRulesScope picks whose rules
 * apply. Refusals come back as optional strings, no value meaning accepted, and every case
 * compares the exact wording, so a change to a message must be matched here.
 */
#include <gtest/gtest.h>

#include "installer/FolderOwner.h"

namespace kolvane {
namespace {

// Five owner kinds pass, the running account and a drive without owners among them; only
// OtherAccount and Unreadable yield a message.
TEST(FolderOwner, OnlyAdministratorsTheSystemAndTheRunningAdministratorMayOwnAMachineFolder) {
    // Begins with ". " because it closes the owner-specific sentence; both refusals end with this
    // same text.
    const std::string tail =
        ". The setup installs for everyone only into a new folder or one that administrators "
        "own: choose another folder.";
    const struct {
        FolderOwnerKind owner;
        // No value: the owner is accepted.
        std::optional<std::string> refusal;
    } cases[] = {
        {FolderOwnerKind::Administrators, std::nullopt},
        {FolderOwnerKind::System, std::nullopt},
        {FolderOwnerKind::TrustedInstaller, std::nullopt},
        {FolderOwnerKind::RunningAccount, std::nullopt},
        {FolderOwnerKind::DriveKeepsNoOwners, std::nullopt},
        {FolderOwnerKind::OtherAccount,
         "The folder \"D:\\Apps\\My App\" belongs to another user, who could change the "
         "installed program" +
             tail},
        {FolderOwnerKind::Unreadable,
         "The folder \"D:\\Apps\\My App\" has an owner the setup cannot read" + tail},
    };
    // The loop has no trace, so the enum's number is printed to tell which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(FolderOwnerRefusal("D:\\Apps\\My App", c.owner), c.refusal)
            << static_cast<int>(c.owner);
}

// The access lists of folders on the way to a destination for everyone. Masks and flags
// as the system keeps them: Modify is 0x1301bf, read and execute 0x1200a9; OICI passes on
// to folders and files inside, IO (0x08) only passes on, INHERITED (0x10) came from above.
TEST(FolderOwner, AFolderOnTheWayIsRefusedWhenAnotherUserMayRenameItOrChangeItsRights) {
    using A = AccountKind;
    constexpr uint32_t kModify = 0x1301bf, kReadRun = 0x1200a9, kFull = 0x1f01ff;
    constexpr uint8_t kOici = 0x03, kInheritOnly = 0x08, kInherited = 0x10;
    // The list this setup gives its own folders. The first case below accepts it, showing that
    // read-and-run alone for other accounts is allowed.
    const AccessEntry administrators{A::Administrators, true, kFull, kOici};
    const AccessEntry system{A::System, true, kFull, kOici};
    const AccessEntry usersRead{A::Other, true, kReadRun, kOici};
    // Only the middle of a refusal; the loop wraps it with the quoted folder and a fixed ending.
    const std::string self = "lets other users rename it or change its rights";
    const std::string inside = "lets other users rename the folders and files inside it";
    // Across the cases a drive's root is never refused for delete or modify, since it cannot be
    // renamed. Taking ownership or removing what lies inside is refused on a root as on any
    // folder. Inherit-only entries and deny entries neither add nor remove a right on the folder
    // itself.
    const struct {
        const char* name;
        std::string folder;
        std::vector<AccessEntry> access;
        std::string refusal;  // a part of it; empty: accepted
    } cases[] = {
        {"the list this setup gives its folders",
         "D:\\Apps",
         {administrators, system, usersRead},
         ""},
        {"a drive's root letting signed-in users modify: a root cannot be renamed",
         "D:\\",
         {administrators, system, {A::Other, true, kModify, kOici}, usersRead},
         ""},
        {"a folder an administrator made below it inherits that modify, delete included",
         "D:\\Program Files",
         {{A::Administrators, true, kFull, kOici | kInherited},
          {A::Other, true, kModify, kOici | kInherited}},
         self},
        {"the system drive's root: modify for what is made inside, and its creator's rights",
         "C:\\",
         {administrators,
          system,
          usersRead,
          {A::Other, true, kModify, kOici | kInheritOnly},
          {A::Other, true, 0x4, 0},
          {A::CreatorOwner, true, 0x10000000, kOici | kInheritOnly}},
         ""},
        {"a creator's entry that is not inherit-only matches no one",
         "D:\\Apps",
         {administrators, {A::CreatorOwner, true, kFull, 0}},
         ""},
        {"full control passed on only",
         "D:\\Apps",
         {administrators, {A::Other, true, kFull, kOici | kInheritOnly}},
         ""},
        {"the trusted accounts may do anything",
         "D:\\Apps",
         {{A::TrustedInstaller, true, kFull, 0}, {A::RunningAccount, true, kFull, 0}, system},
         ""},
        {"write alone neither deletes nor changes rights",
         "D:\\Apps",
         {administrators, {A::Other, true, 0x40000000 | 0x120116, kOici}},
         ""},
        {"generic all", "D:\\Apps", {{A::Other, true, 0x10000000, 0}}, self},
        {"delete alone", "D:\\Apps", {{A::Other, true, 0x10000, 0}}, self},
        {"change the rights", "D:\\Apps", {{A::Other, true, 0x40000, 0}}, self},
        {"take ownership", "D:\\Apps", {{A::Other, true, 0x80000, 0}}, self},
        {"take ownership of a root", "D:\\", {{A::Other, true, 0x80000, 0}}, self},
        {"delete what lies inside", "D:\\Apps", {{A::Other, true, 0x40, kOici}}, inside},
        {"delete what lies inside a root", "D:\\", {{A::Other, true, 0x40, 0}}, inside},
        {"a deny entry takes nothing away",
         "D:\\Apps",
         {{A::Other, false, 0x10000, 0}, {A::Other, true, 0x10000, 0}},
         self},
        {"a deny entry gives nothing",
         "D:\\Apps",
         {administrators, {A::Other, false, kFull, 0}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is fixed at Administrators, so only the access list decides each case.
        const std::optional<std::string> refusal =
            FolderRefusal(c.folder, {FolderOwnerKind::Administrators, c.access});
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, std::nullopt);
        } else {
            ASSERT_TRUE(refusal);
            // This ending says "only administrators may change", where the owner refusal's says
            // "administrators own".
            EXPECT_EQ(*refusal, "The folder \"" + c.folder + "\" " + c.refusal +
                                    ", and so change the installed program. The setup installs "
                                    "for everyone only into a new folder or one that only "
                                    "administrators may change: choose another folder.");
        }
    }
}

// The owner is asked first; a drive without owners has no access lists either.
TEST(FolderOwner, TheOwnerDecidesFirstAndAnUnreadableListIsRefused) {
    const std::vector<AccessEntry> open = {{AccountKind::Other, true, 0x1f01ff, 0}};
    // The empty list would pass on its own, so the owner refusal coming back shows the owner is
    // judged first.
    EXPECT_EQ(
        FolderRefusal("D:\\Apps", {FolderOwnerKind::OtherAccount, std::vector<AccessEntry>{}}),
        FolderOwnerRefusal("D:\\Apps", FolderOwnerKind::OtherAccount));
    // Full control for another account is still accepted on a drive that keeps no owners.
    EXPECT_EQ(FolderRefusal("E:\\Apps", {FolderOwnerKind::DriveKeepsNoOwners, open}), std::nullopt);
    // A missing list (nullopt, unlike an empty vector) is refused even under a trusted owner.
    EXPECT_EQ(FolderRefusal("D:\\Apps", {FolderOwnerKind::System, std::nullopt}),
              "The folder \"D:\\Apps\" has an access list the setup cannot read. The setup "
              "installs for everyone only into a new folder or one that only administrators may "
              "change: choose another folder.");
}

// A per-user installation that runs with an administrator's rights (an administrator's,
// or the system's in a deployment) puts what administrators will run: the rules for all
// users hold for its folders.
TEST(FolderOwner, AnInstallationWithAnAdministratorsRightsTakesTheRulesForAllUsers) {
    // The rules for all users apply whenever the scope or the second argument calls for them; the
    // rules for the user hold only in the last case, when both are false.
    EXPECT_EQ(FolderRulesScope(InstallScope::AllUsers, true), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::CurrentUser, true), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::AllUsers, false), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::CurrentUser, false), InstallScope::CurrentUser);
}

}  // namespace
}  // namespace kolvane
