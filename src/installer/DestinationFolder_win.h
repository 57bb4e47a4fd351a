#pragma once
// The folder an installation writes into. For a per-machine installation every user starts
// the product from it, and the uninstaller later runs from it with an administrator's
// rights: only administrators may change it. No setup writes through a link to elsewhere.
#include <functional>
#include <string>
#include <vector>

#include "installer/FolderOwner.h"
#include "installer/SetupArguments.h"

namespace kolvane {

// The access list of a folder that a per-machine installation creates, in the system's
// descriptor language: full control for Administrators and SYSTEM, read and execute for
// Users, each passed on to everything inside; nothing taken from the folder above, which
// on a drive other than the system's lets every signed-in user create and change folders.
// The owner is the creator's default, Administrators for an elevated administrator.
inline constexpr char kMachineFolderAccess[] =
    "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// The owner and the access list of the existing `folder` itself (a link is not followed),
// as FolderRefusal reads them.
FolderSecurity FolderSecurityOf(const std::string& folder);
using FolderSecurityReader = std::function<FolderSecurity(const std::string& folder)>;

// Who owns the existing `folder` itself, as FolderOwnerRefusal tells owners apart.
FolderOwnerKind OwnerKindOf(const std::string& folder);
using FolderOwnerReader = std::function<FolderOwnerKind(const std::string& folder)>;

// Makes `folder` ready for an installation for `scope`, before anything is written into
// it: refuses, with a PlatformError naming the folder, a destination that is or lies below
// a link to another place (a junction or a symbolic link). For all users it also refuses
// the destination when any existing folder from its drive's root down to itself is one
// that FolderRefusal refuses, as `securityOf` reads it (its owner or its access list lets
// another user change it or rename it away), and creates each missing folder on the way
// with kMachineFolderAccess; a folder that cannot be created throws "Cannot create folder"
// with the system's reason. For the current user alone the folders keep the user's own
// rights: whatever the owner and the list, and missing folders take the rights the folder
// above passes on. Each folder it makes is added to `made` at once, outermost first, so
// that a failure further on can undo it.
void PrepareDestination(const std::string& folder, InstallScope scope,
                        std::vector<std::string>& made,
                        const FolderSecurityReader& securityOf = FolderSecurityOf);

// Refuses `folder` as PrepareDestination does, and makes no folder: for a run that writes
// into the destination only what goes there whether or not it exists (the uninstaller of a
// package without files), which must not be written through a link or into a folder that
// another user may change; and for an uninstaller that would have the system delete files
// in it at the next restart.
void CheckDestination(const std::string& folder, InstallScope scope,
                      const FolderSecurityReader& securityOf = FolderSecurityOf);

}  // namespace kolvane
