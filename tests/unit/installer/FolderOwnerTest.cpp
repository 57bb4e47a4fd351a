#include <gtest/gtest.h>

#include "installer/FolderOwner.h"

namespace kolvane {
namespace {

TEST(FolderOwner, OnlyAdministratorsTheSystemAndTheRunningAdministratorMayOwnAMachineFolder) {
    const std::string tail =
        ". The setup installs for everyone only into a new folder or one that administrators "
        "own: choose another folder.";
    const struct {
        FolderOwnerKind owner;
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
    for (const auto& c : cases)
        EXPECT_EQ(FolderOwnerRefusal("D:\\Apps\\My App", c.owner), c.refusal)
            << static_cast<int>(c.owner);
}

// A per-user installation that runs with an administrator's rights (an administrator's,
// or the system's in a deployment) puts what administrators will run: the rules for all
// users hold for its folders.
TEST(FolderOwner, AnInstallationWithAnAdministratorsRightsTakesTheRulesForAllUsers) {
    EXPECT_EQ(FolderRulesScope(InstallScope::AllUsers, true), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::CurrentUser, true), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::AllUsers, false), InstallScope::AllUsers);
    EXPECT_EQ(FolderRulesScope(InstallScope::CurrentUser, false), InstallScope::CurrentUser);
}

}  // namespace
}  // namespace kolvane
