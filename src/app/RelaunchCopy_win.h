#pragma once
// The copy on the Windows drive that a program on a read-only medium runs from. Its folder
// lies in a drive's root, where any user may make one, so nothing found there is trusted:
// the copy holds this program's image, or is made to, and stays held so that nothing can
// take its place before the started program has it open.
#include <string>

#include "installer/DestinationFolder_win.h"
#include "package/FileHandle_win.h"

namespace kolvane {

// The folder and the copy, open so that neither can be renamed, deleted or written while
// this lives; the copy can still be read, and so started.
struct HeldCopy {
    FileHandle folder;
    FileHandle file;
};

// The access list of the folder made for the copy, in the system's descriptor language:
// full control for Administrators, SYSTEM and the account `user` (a SID in text form) that
// runs the setup, and nothing taken from the drive's root, which lets every signed-in user
// change what is made in it.
std::string RelaunchFolderAccess(const std::string& user);

// Makes `copy` in `folder` hold this program's image: a copy that holds it already is kept
// as it is, anything else in its place is replaced. A missing folder is made with
// RelaunchFolderAccess for the running account. Throws PlatformError naming the copy when
// the folder is a link or a file, belongs, as `ownerOf` reads it, to an owner that
// FolderOwnerRefusal refuses, or the copy cannot be replaced.
HeldCopy HoldCopyOfSelf(const std::string& folder, const std::string& copy,
                        const FolderOwnerReader& ownerOf = OwnerKindOf);

}  // namespace kolvane
