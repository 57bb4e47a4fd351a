/*
 * Decides whether a per-machine installation may use an existing folder. It judges first the
 * owner, then the allowing entries of the access list that reach the folder itself and name
 * someone outside the trusted accounts. Each refusal is one sentence that names the folder and
 * asks for another. FolderRulesScope makes a run with an administrator's rights follow these
 * all-users rules.
 */
#include "installer/FolderOwner.h"

namespace kolvane {

namespace {

// Example: folder "C:\App", why "has an owner the setup cannot read" and whose "administrators
// own" give "The folder "C:\App" has an owner the setup cannot read. The setup installs for
// everyone only into a new folder or one that administrators own: choose another folder."
std::string Refusal(std::string_view folder, std::string_view why, std::string_view whose) {
    return "The folder \"" + std::string(folder) + "\" " + std::string(why) +
           ". The setup installs for everyone only into a new folder or one that " +
           std::string(whose) + ": choose another folder.";
}

// Only the three-character form "X:\" or "X:/" counts; "C:" and "C:\App" do not.
bool IsDriveRoot(std::string_view folder) {
    return folder.size() == 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
}

// CreatorOwner counts as trusted, since on the folder itself it matches no one.
bool IsTrusted(AccountKind who) {
    return who != AccountKind::Other;
}

// The rights that the entries of `access` which apply to the folder itself give anyone
// untrusted, GENERIC_ALL spelled out as the rights the rule looks at.
uint32_t UntrustedRights(const std::vector<AccessEntry>& access) {
    using namespace access_bits;
    uint32_t rights = 0;
    for (const AccessEntry& entry : access) {
        // An inherit-only entry reaches only what is made inside, so it adds nothing to the
        // folder's own rights.
        if (!entry.allows || (entry.flags & kInheritOnly) || IsTrusted(entry.who)) continue;
        rights |= entry.mask;
        // Example: a mask of 0x10000000 alone adds DELETE, WRITE_DAC, WRITE_OWNER and
        // FILE_DELETE_CHILD, so it trips both tests in FolderRefusal.
        if (entry.mask & kGenericAll) rights |= kDelete | kWriteDac | kWriteOwner | kDeleteChild;
    }
    return rights;
}

}  // namespace

std::optional<std::string> FolderOwnerRefusal(std::string_view folder, FolderOwnerKind owner) {
    constexpr std::string_view whose = "administrators own";
    switch (owner) {
        case FolderOwnerKind::Administrators:
        case FolderOwnerKind::System:
        case FolderOwnerKind::TrustedInstaller:
        case FolderOwnerKind::RunningAccount:
        case FolderOwnerKind::DriveKeepsNoOwners:
            return std::nullopt;
        case FolderOwnerKind::OtherAccount:
            return Refusal(
                folder, "belongs to another user, who could change the installed program", whose);
        // Unreadable falls out of the switch, and so does any value outside the enum; both reach
        // the refusal below.
        case FolderOwnerKind::Unreadable:
            break;
    }
    return Refusal(folder, "has an owner the setup cannot read", whose);
}

std::optional<std::string> FolderRefusal(std::string_view folder, const FolderSecurity& security) {
    using namespace access_bits;
    if (std::optional<std::string> refusal = FolderOwnerRefusal(folder, security.owner))
        return refusal;
    // Such a drive has no access list to weigh, and its owner kind has already passed the test
    // above.
    if (security.owner == FolderOwnerKind::DriveKeepsNoOwners) return std::nullopt;
    constexpr std::string_view whose = "only administrators may change";
    if (!security.access) return Refusal(folder, "has an access list the setup cannot read", whose);
    const uint32_t rights = UntrustedRights(*security.access);
    // A drive's root cannot be deleted or renamed, so DELETE counts only for other folders.
    const uint32_t itself =
        IsDriveRoot(folder) ? kWriteDac | kWriteOwner : kDelete | kWriteDac | kWriteOwner;
    if (rights & itself)
        return Refusal(folder,
                       "lets other users rename it or change its rights, and so change the "
                       "installed program",
                       whose);
    if (rights & kDeleteChild)
        return Refusal(folder,
                       "lets other users rename the folders and files inside it, and so change "
                       "the installed program",
                       whose);
    return std::nullopt;
}

InstallScope FolderRulesScope(InstallScope scope, bool administrator) {
    // Example: a per-user run with administrator true takes AllUsers; with false, the scope stays
    // as given.
    return administrator ? InstallScope::AllUsers : scope;
}

}  // namespace kolvane
