#pragma once
// Who may own a folder that a per-machine installation writes into. Whoever owns a folder
// may change its access list, and so the installed program and the uninstaller that later
// runs from there with an administrator's rights.
#include <optional>
#include <string>
#include <string_view>

#include "installer/SetupArguments.h"

namespace kolvane {

// The owner of an existing folder, as the rule below tells owners apart.
enum class FolderOwnerKind {
    Administrators,
    System,
    TrustedInstaller,
    // The account this setup runs as: an administrator already, since a per-machine run is
    // elevated, and the owner of every folder under Wine, which keeps no owner of its own.
    RunningAccount,
    // None at all: the drive keeps no owners or access lists (FAT, exFAT), so every user
    // may change any folder on it, a new one as much as an existing one.
    DriveKeepsNoOwners,
    OtherAccount,  // any other user or group, who could change the program afterwards
    Unreadable,    // the system would not tell
};

// Why a per-machine installation refuses the existing `folder` owned by `owner`, in words
// that name the folder; nothing when the folder may be used.
std::optional<std::string> FolderOwnerRefusal(std::string_view folder, FolderOwnerKind owner);

// Whose rules make the destination of an installation for `scope` ready. A setup that runs
// with an administrator's rights (an administrator's own, or the system's in a deployment)
// installs what administrators will run: it takes the rules of an installation for
// everyone, whoever it installs for.
InstallScope FolderRulesScope(InstallScope scope, bool administrator);

}  // namespace kolvane
