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

FolderOwnerKind KindOfOwner(PSID owner) {
    if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) return FolderOwnerKind::Administrators;
    if (IsWellKnownSid(owner, WinLocalSystemSid)) return FolderOwnerKind::System;
    // The service account that owns the system's own folders, which has no well-known type.
    PSID trustedInstaller = nullptr;
    if (ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                               &trustedInstaller)) {
        const std::unique_ptr<void, LocalRelease> release(trustedInstaller);
        if (EqualSid(owner, trustedInstaller)) return FolderOwnerKind::TrustedInstaller;
    }
    std::vector<BYTE> running = RunningAccount();
    if (!running.empty() && EqualSid(owner, running.data())) return FolderOwnerKind::RunningAccount;
    return FolderOwnerKind::OtherAccount;
}

}  // namespace

FolderOwnerKind OwnerKindOf(const std::string& folder) {
    // The folder itself, never what a link in its place leads to.
    const FileHandle handle(
        OpenPath(folder, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.Valid()) return FolderOwnerKind::Unreadable;
    DWORD volumeFlags = 0;
    if (GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr, nullptr, &volumeFlags,
                                      nullptr, 0) &&
        !(volumeFlags & FILE_PERSISTENT_ACLS))
        return FolderOwnerKind::DriveKeepsNoOwners;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &raw) != ERROR_SUCCESS)
        return FolderOwnerKind::Unreadable;
    const std::unique_ptr<void, LocalRelease> descriptor(raw);
    return owner && IsValidSid(owner) ? KindOfOwner(owner) : FolderOwnerKind::Unreadable;
}

namespace {

// PrepareDestination, making the missing folders only when `made` is given.
void ReadyDestination(const std::string& folder, InstallScope scope, std::vector<std::string>* made,
                      const FolderOwnerReader& ownerOf) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(kMachineFolderAccess).c_str(),
                                                              SDDL_REVISION_1, &raw, nullptr))
        ThrowFileError("Cannot create folder", folder);
    const std::unique_ptr<void, LocalRelease> descriptor(raw);
    SECURITY_ATTRIBUTES protectedFolder{sizeof protectedFolder, raw, FALSE};
    const bool forEveryone = scope == InstallScope::AllUsers;
    const auto refuseOwner = [&](const std::string& step) {
        if (const std::optional<std::string> refusal = FolderOwnerRefusal(step, ownerOf(step)))
            throw PlatformError(*refusal);
    };
    // Whoever owns a folder on the way may rename what lies in it, the product's folder
    // included, and put another in its place; the drive's root too. A root is no link,
    // whatever Wine says of the Linux folders it shows as drives.
    if (forEveryone && folder.size() >= 2 && folder[1] == ':')
        refuseOwner(folder.substr(0, 2) + "\\");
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
            refuseOwner(step);
        }
    }
}

}  // namespace

void PrepareDestination(const std::string& folder, InstallScope scope,
                        std::vector<std::string>& made, const FolderOwnerReader& ownerOf) {
    ReadyDestination(folder, scope, &made, ownerOf);
}

void CheckDestination(const std::string& folder, InstallScope scope,
                      const FolderOwnerReader& ownerOf) {
    ReadyDestination(folder, scope, nullptr, ownerOf);
}

}  // namespace kolvane
