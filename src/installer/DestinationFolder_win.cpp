#include "installer/DestinationFolder_win.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "installer/ProcessAccount_win.h"
#include "package/FileHandle_win.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"

namespace kolvane {

namespace {

// Each folder on the way to `folder`, from the first below its drive root or share down
// to `folder` itself.
std::vector<std::string> FoldersOnTheWay(std::string folder) {
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    std::vector<std::string> folders;
    for (size_t slash = folder.find('\\'); slash != std::string::npos;
         slash = folder.find('\\', slash + 1))
        if (slash > 0 && folder[slash - 1] != ':' && folder[slash - 1] != '\\')
            folders.push_back(folder.substr(0, slash));
    if (!folder.empty() && !folder.ends_with(':') && !folder.ends_with('\\'))
        folders.push_back(folder);
    return folders;
}

struct LocalRelease {
    void operator()(void* memory) const { LocalFree(memory); }
};

static_assert(access_bits::kDeleteChild == FILE_DELETE_CHILD && access_bits::kDelete == DELETE &&
              access_bits::kWriteDac == WRITE_DAC && access_bits::kWriteOwner == WRITE_OWNER &&
              access_bits::kGenericAll == GENERIC_ALL &&
              access_bits::kInheritOnly == INHERIT_ONLY_ACE);

// Tells the accounts the rules trust from the others, the running one read once.
class AccountSorter {
  public:
    AccountSorter() : running_(RunningAccount()) {
        // The service account that owns the system's own folders, which has no well-known
        // type.
        PSID sid = nullptr;
        if (ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &sid))
            trustedInstaller_.reset(sid);
    }

    AccountKind KindOf(PSID sid) const {
        if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return AccountKind::Administrators;
        if (IsWellKnownSid(sid, WinLocalSystemSid)) return AccountKind::System;
        if (trustedInstaller_ && EqualSid(sid, trustedInstaller_.get()))
            return AccountKind::TrustedInstaller;
        if (!running_.empty() && EqualSid(sid, const_cast<BYTE*>(running_.data())))
            return AccountKind::RunningAccount;
        if (IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid))
            return AccountKind::CreatorOwner;
        return AccountKind::Other;
    }

    FolderOwnerKind OwnerKindOf(PSID owner) const {
        switch (KindOf(owner)) {
            case AccountKind::Administrators:
                return FolderOwnerKind::Administrators;
            case AccountKind::System:
                return FolderOwnerKind::System;
            case AccountKind::TrustedInstaller:
                return FolderOwnerKind::TrustedInstaller;
            case AccountKind::RunningAccount:
                return FolderOwnerKind::RunningAccount;
            case AccountKind::CreatorOwner:
            case AccountKind::Other:
                break;
        }
        return FolderOwnerKind::OtherAccount;
    }

  private:
    std::vector<BYTE> running_;
    std::unique_ptr<void, LocalRelease> trustedInstaller_;
};

// The entries of `list` as the rule reads them. Entries for objects and conditional ones
// name their account elsewhere, or grant on conditions the rule cannot weigh: an allowing
// one counts as allowing its rights to anyone. No list at all lets everyone do anything.
std::vector<AccessEntry> EntriesOf(const ACL* list, const AccountSorter& accounts) {
    if (!list) return {{AccountKind::Other, true, GENERIC_ALL, 0}};
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(const_cast<ACL*>(list), i, &raw)) break;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        AccessEntry entry{AccountKind::Other, false, plain->Mask, header->AceFlags};
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
                entry.who = accounts.KindOf(const_cast<DWORD*>(&plain->SidStart));
                entry.allows = true;
                break;
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                entry.allows = true;
                break;
            default:
                break;
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

FolderSecurity FolderSecurityOf(const std::string& folder) {
    // The folder itself, never what a link in its place leads to.
    const FileHandle handle(
        OpenPath(folder, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.Valid()) return {};
    DWORD volumeFlags = 0;
    if (GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr, nullptr, &volumeFlags,
                                      nullptr, 0) &&
        !(volumeFlags & FILE_PERSISTENT_ACLS))
        return {FolderOwnerKind::DriveKeepsNoOwners, std::vector<AccessEntry>{}};
    const AccountSorter accounts;
    FolderSecurity security;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &raw) == ERROR_SUCCESS) {
        const std::unique_ptr<void, LocalRelease> descriptor(raw);
        if (owner && IsValidSid(owner)) security.owner = accounts.OwnerKindOf(owner);
    }
    ACL* list = nullptr;
    raw = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &list, nullptr, &raw) == ERROR_SUCCESS) {
        const std::unique_ptr<void, LocalRelease> descriptor(raw);
        security.access = EntriesOf(list, accounts);
    }
    return security;
}

FolderOwnerKind OwnerKindOf(const std::string& folder) {
    return FolderSecurityOf(folder).owner;
}

namespace {

// PrepareDestination, making the missing folders only when `made` is given.
void ReadyDestination(const std::string& folder, InstallScope scope, std::vector<std::string>* made,
                      const FolderSecurityReader& securityOf) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(kMachineFolderAccess).c_str(),
                                                              SDDL_REVISION_1, &raw, nullptr))
        ThrowFileError("Cannot create folder", folder);
    const std::unique_ptr<void, LocalRelease> descriptor(raw);
    SECURITY_ATTRIBUTES protectedFolder{sizeof protectedFolder, raw, FALSE};
    const bool forEveryone = scope == InstallScope::AllUsers;
    const auto refuse = [&](const std::string& step) {
        if (const std::optional<std::string> refusal = FolderRefusal(step, securityOf(step)))
            throw PlatformError(*refusal);
    };
    // Whoever owns a folder on the way, or may rename what lies in it, may put another
    // folder in the place of the product's; the drive's root too. A root is no link,
    // whatever Wine says of the Linux folders it shows as drives.
    if (forEveryone && folder.size() >= 2 && folder[1] == ':') refuse(folder.substr(0, 2) + "\\");
    const std::vector<std::string> folders = FoldersOnTheWay(folder);
    for (const std::string& step : folders) {
        const DWORD attributes = AttributesOf(step);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!made) continue;
            // A parent that cannot be made (a server's name, say) shows when the folder
            // itself cannot. The user's own folders take the rights the folder above
            // passes on.
            if (MakeFolder(step, forEveryone ? &protectedFolder : nullptr))
                made->push_back(step);
            else if (&step == &folders.back())
                ThrowFileError("Cannot create folder", step);
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            throw PlatformError(
                "The folder \"" + step +
                "\" is a link to another place. The setup installs into no folder reached "
                "through a link: choose another folder.");
        } else if (forEveryone) {
            refuse(step);
        }
    }
}

}  // namespace

void PrepareDestination(const std::string& folder, InstallScope scope,
                        std::vector<std::string>& made, const FolderSecurityReader& securityOf) {
    ReadyDestination(folder, scope, &made, securityOf);
}

void CheckDestination(const std::string& folder, InstallScope scope,
                      const FolderSecurityReader& securityOf) {
    ReadyDestination(folder, scope, nullptr, securityOf);
}

}  // namespace kolvane
