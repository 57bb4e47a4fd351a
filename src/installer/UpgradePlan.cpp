/*
 * Plans how a setup treats what is already installed. It derives the kind of run from a version
 * comparison, chooses the scope and which found installation gets replaced, writes the ready
 * page's line about the earlier installation, and lists earlier files that the new installation
 * does not write. Each function works only from its arguments.
 */
#include "installer/UpgradePlan.h"

#include <algorithm>
#include <unordered_set>

#include "installer/VersionOrder.h"
#include "package/Markers.h"

namespace kolvane {

RunKind KindOfRun(const std::optional<EarlierInstallation>& installed, std::string_view version) {
    if (!installed) return RunKind::Fresh;
    // Same gives Repair and Older gives Downgrade; any other outcome of CompareVersions counts as
    // Upgrade.
    switch (CompareVersions(version, installed->version)) {
        case VersionOrder::Same:
            return RunKind::Repair;
        case VersionOrder::Older:
            return RunKind::Downgrade;
        default:
            return RunKind::Upgrade;
    }
}

ScopeChoice ChooseScope(std::optional<InstallScope> requested,
                        const std::vector<EarlierInstallation>& found) {
    ScopeChoice choice;
    // A requested scope wins; otherwise a single earlier installation sets it, and none or several
    // give AllUsers.
    choice.scope =
        requested.value_or(found.size() == 1 ? found.front().scope : InstallScope::AllUsers);
    for (const EarlierInstallation& installation : found)
        (installation.scope == choice.scope ? choice.replaced : choice.besides) = installation;
    return choice;
}

std::string EarlierInstallationLine(RunKind kind,
                                    const std::optional<EarlierInstallation>& installed,
                                    std::string_view version, const Texts& texts) {
    if (!installed) return "";
    // An earlier installation that recorded no version is named by the "ready.installed_no_number"
    // text.
    const std::string was =
        installed->version.empty() ? texts("ready.installed_no_number") : installed->version;
    if (kind == RunKind::Repair) return texts("ready.installed_repaired", {{"installed", was}});
    return texts("ready.installed_replaced", {{"installed", was}, {"version", version}});
}

std::vector<std::string> LeftoverFiles(const std::vector<std::string>& earlierFiles,
                                       const std::vector<std::string>& newFiles) {
    std::unordered_set<std::string> written;
    // Names are compared through AsciiUpper, so "App.DLL" and "app.dll" count as one file.
    for (const std::string& file : newFiles) written.insert(AsciiUpper(file));
    std::vector<std::string> leftovers;
    std::unordered_set<std::string> taken;
    for (const std::string& file : earlierFiles) {
        const std::string key = AsciiUpper(file);
        // `taken` keeps each leftover once: earlier "a.txt" and "A.TXT", neither written anew,
        // give only "a.txt".
        if (!written.contains(key) && taken.insert(key).second) leftovers.push_back(file);
    }
    return leftovers;
}

}  // namespace kolvane
