#pragma once
// A setup over an earlier installation of its product: which one it replaces, for whom,
// whether that is an upgrade, a repair or a step back to an older version, and what of
// the earlier version goes because the new one no longer ships it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/SetupArguments.h"
#include "languages/Texts.h"

namespace kolvane {

// An installation of the same product found through its entry in a list of installed
// programs; real only when the uninstaller the entry names lies in the entry's folder.
struct EarlierInstallation {
    InstallScope scope = InstallScope::AllUsers;
    std::string folder;                // its InstallLocation, ending in "\"
    std::string uninstaller;           // the uninstaller's full path, inside `folder`
    std::string version;               // as the entry shows it; may be empty
    std::optional<uint16_t> language;  // the LANGID the entry records
};

enum class RunKind { Fresh, Upgrade, Repair, Downgrade };

// What a setup of `version` does over `installed`: a version it cannot compare counts as
// an upgrade.
RunKind KindOfRun(const std::optional<EarlierInstallation>& installed, std::string_view version);

struct ScopeChoice {
    InstallScope scope = InstallScope::AllUsers;
    std::optional<EarlierInstallation> replaced;  // the installation of `scope`, if any
    // The other scope's installation, which stays beside the new one.
    std::optional<EarlierInstallation> besides;
};

// For whom a setup installs, given the switch it was `requested` with (none, or one of
// them) and the installations `found` in both lists: without a switch, the scope of the
// only earlier installation, or all users; with one, what it says.
ScopeChoice ChooseScope(std::optional<InstallScope> requested,
                        const std::vector<EarlierInstallation>& found);

// The ready page's line about the earlier installation; empty for a fresh one.
std::string EarlierInstallationLine(RunKind kind,
                                    const std::optional<EarlierInstallation>& installed,
                                    std::string_view version, const Texts& texts);

// The files of the earlier installation, by full path, that the new one does not write
// (names compared without regard to ASCII case), in the earlier order.
std::vector<std::string> LeftoverFiles(const std::vector<std::string>& earlierFiles,
                                       const std::vector<std::string>& newFiles);

}  // namespace kolvane
