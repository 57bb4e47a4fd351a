#pragma once
// The copy on the Windows drive that a program on a read-only medium runs from. Its folder
// lies in a drive's root, where any user may make one, so nothing found there is trusted:
// the copy holds this program's image, or is made to, and stays held so that nothing can
// take its place before the started program has it open.
#include <string>

#include "package/FileHandle_win.h"

namespace kolvane {

// The folder and the copy, open so that neither can be renamed, deleted or written while
// this lives; the copy can still be read, and so started.
struct HeldCopy {
    FileHandle folder;
    FileHandle file;
};

// Makes `copy` in `folder` hold this program's image: a copy that holds it already is kept
// as it is, anything else in its place is replaced. Throws PlatformError naming the copy
// when the folder is a link or a file, or the copy cannot be replaced.
HeldCopy HoldCopyOfSelf(const std::string& folder, const std::string& copy);

}  // namespace kolvane
