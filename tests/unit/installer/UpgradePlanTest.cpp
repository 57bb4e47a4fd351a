// A setup over an earlier installation: what kind of run it is, for whom, and what of the
// earlier version it removes.
#include <gtest/gtest.h>

#include "EnglishTexts.h"
#include "installer/UpgradePlan.h"

namespace kolvane {
namespace {

// Every earlier installation here shares one folder and uninstaller; only scope and version vary,
// and the last field stays empty.
EarlierInstallation Installed(InstallScope scope, const std::string& version) {
    return {scope, "C:\\Apps\\Demo\\", "C:\\Apps\\Demo\\Uninstall0.exe", version, std::nullopt};
}

// No earlier version gives Fresh. An equal one (2.0 against 2.0.0) gives Repair. A newer installed
// one gives Downgrade, and that includes the release 2.0 over its own 2.0-beta. An installed
// version that cannot be compared, such as "nightly" or empty, is treated as an Upgrade.
TEST(UpgradePlan, TheKindOfRunFollowsTheVersions) {
    const struct {
        std::optional<std::string> installed;
        const char* version;
        RunKind kind;
        const char* line;
    } cases[] = {
        {std::nullopt, "2.0", RunKind::Fresh, ""},
        {"1.0", "2.0", RunKind::Upgrade, "Installed: 1.0, replaced by 2.0"},
        {"2.0", "2.0.0", RunKind::Repair, "Installed: 2.0, repaired"},
        {"2.0", "1.5", RunKind::Downgrade, "Installed: 2.0, replaced by 1.5"},
        {"2.0", "2.0-beta", RunKind::Downgrade, "Installed: 2.0, replaced by 2.0-beta"},
        {"nightly", "1.0", RunKind::Upgrade, "Installed: nightly, replaced by 1.0"},
        {"", "1.0", RunKind::Upgrade, "Installed: a version without a number, replaced by 1.0"},
    };
    for (const auto& c : cases) {
        std::optional<EarlierInstallation> installed;
        if (c.installed) installed = Installed(InstallScope::AllUsers, *c.installed);
        const RunKind kind = KindOfRun(installed, c.version);
        EXPECT_EQ(kind, c.kind) << c.installed.value_or("none") << " then " << c.version;
        // The line is built from the kind already decided, so it is empty for a fresh run and has
        // its own wording for an empty installed version.
        EXPECT_EQ(EarlierInstallationLine(kind, installed, c.version, EnglishTexts()), c.line);
    }
}

// With no requested scope, a single installation found sets the scope, and with both found all
// users wins. A requested scope is kept: the installation of that scope is replaced, and one of
// the other scope is only reported as besides.
TEST(UpgradePlan, WithoutASwitchTheOnlyEarlierInstallationsScopeIsFollowed) {
    const EarlierInstallation machine = Installed(InstallScope::AllUsers, "1.0");
    const EarlierInstallation user = Installed(InstallScope::CurrentUser, "1.1");
    using Found = std::vector<EarlierInstallation>;
    const struct {
        const char* what;
        std::optional<InstallScope> requested;
        Found found;
        InstallScope scope;
        std::optional<std::string> replaced, besides;
    } cases[] = {
        {"nothing found", std::nullopt, {}, InstallScope::AllUsers, std::nullopt, std::nullopt},
        {"for all users", std::nullopt, {machine}, InstallScope::AllUsers, "1.0", std::nullopt},
        {"for the user alone",
         std::nullopt,
         {user},
         InstallScope::CurrentUser,
         "1.1",
         std::nullopt},
        {"both", std::nullopt, {machine, user}, InstallScope::AllUsers, "1.0", "1.1"},
        {"all users asked, the user's found",
         InstallScope::AllUsers,
         {user},
         InstallScope::AllUsers,
         std::nullopt,
         "1.1"},
        {"the user asked, the machine's found",
         InstallScope::CurrentUser,
         {machine},
         InstallScope::CurrentUser,
         std::nullopt,
         "1.0"},
        {"the user asked, both found",
         InstallScope::CurrentUser,
         {machine, user},
         InstallScope::CurrentUser,
         "1.1",
         "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopeChoice choice = ChooseScope(c.requested, c.found);
        EXPECT_EQ(choice.scope, c.scope);
        // Versions alone are compared because the two fixtures differ in nothing else.
        EXPECT_EQ(choice.replaced ? std::optional(choice.replaced->version) : std::nullopt,
                  c.replaced);
        EXPECT_EQ(choice.besides ? std::optional(choice.besides->version) : std::nullopt,
                  c.besides);
    }
}

TEST(UpgradePlan, LeftoversAreTheEarlierFilesTheNewVersionDoesNotWrite) {
    const std::vector<std::string> earlier = {"C:\\D\\a.txt", "C:\\D\\b.txt", "C:\\D\\App.exe",
                                              "C:\\D\\B.TXT"};
    const std::vector<std::string> next = {"C:\\D\\A.TXT", "C:\\D\\c.txt", "C:\\D\\app.exe"};
    EXPECT_EQ(LeftoverFiles(earlier, next), std::vector<std::string>{"C:\\D\\b.txt"});
    EXPECT_EQ(LeftoverFiles(earlier, {}),
              (std::vector<std::string>{"C:\\D\\a.txt", "C:\\D\\b.txt", "C:\\D\\App.exe"}));
    EXPECT_EQ(LeftoverFiles({}, next), std::vector<std::string>{});
}

}  // namespace
}  // namespace kolvane
