#pragma once
// Who may own, and who may change, a folder that a per-machine installation writes into or
// through. Whoever owns a folder may change its access list, and so the installed program
// and the uninstaller that later runs from there with an administrator's rights; whoever
// may rename a folder on the way may put another in its place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whom an entry of an access list names, as the rule below tells them apart.
enum class AccountKind {
    Administrators,
    System,
    TrustedInstaller,
    RunningAccount,
    // CREATOR OWNER and CREATOR GROUP: stand-ins that inheritable entries name for whoever
    // makes something inside; on the folder itself they match no one.
    CreatorOwner,
    Other,
};

// The system's numbers for the rights and flags the rule looks at.
namespace access_bits {
inline constexpr uint32_t kDeleteChild = 0x00000040;  // FILE_DELETE_CHILD
inline constexpr uint32_t kDelete = 0x00010000;       // DELETE
inline constexpr uint32_t kWriteDac = 0x00040000;     // WRITE_DAC
inline constexpr uint32_t kWriteOwner = 0x00080000;   // WRITE_OWNER
inline constexpr uint32_t kGenericAll = 0x10000000;   // GENERIC_ALL
inline constexpr uint8_t kInheritOnly = 0x08;         // INHERIT_ONLY_ACE
}  // namespace access_bits

// One entry of a folder's access list: whom it names, whether it allows (an entry that
// denies, or of any other type, is false), and its mask and flags as the system keeps them.
struct AccessEntry {
    AccountKind who = AccountKind::Other;
    bool allows = true;
    uint32_t mask = 0;
    uint8_t flags = 0;

    bool operator==(const AccessEntry&) const = default;
};

// What the system tells of an existing folder: its owner and its access list, nothing when
// the list cannot be read. A folder with no list at all, which lets everyone do anything,
// reads as one entry that allows everything to everyone.
struct FolderSecurity {
    FolderOwnerKind owner = FolderOwnerKind::Unreadable;
    std::optional<std::vector<AccessEntry>> access;
};

// Why a per-machine installation refuses the existing `folder` owned by `owner`, in words
// that name the folder; nothing when the folder may be used.
std::optional<std::string> FolderOwnerRefusal(std::string_view folder, FolderOwnerKind owner);

// The same for an existing folder on the way to the destination, the drive's root and the
// destination included: it is refused for its owner as above, and when its access list
// lets anyone but Administrators, SYSTEM, TrustedInstaller or the running administrator
// delete or rename it (a drive's root "X:\" cannot be), change its access list or owner,
// or delete or rename what lies inside it. Entries that only pass on to what is made
// inside count for the folder itself not at all; entries that deny are not counted as
// taking anything away, since whom they match depends on the groups of each user.
std::optional<std::string> FolderRefusal(std::string_view folder, const FolderSecurity& security);

// Whose rules make the destination of an installation for `scope` ready. A setup that runs
// with an administrator's rights (an administrator's own, or the system's in a deployment)
// installs what administrators will run: it takes the rules of an installation for
// everyone, whoever it installs for.
InstallScope FolderRulesScope(InstallScope scope, bool administrator);

}  // namespace kolvane
