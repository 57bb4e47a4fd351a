/*
 * Writes the uninstaller's image beside the target, then puts in the setup's icon where that is
 * allowed.
 */
#include "uninstaller/UninstallerFile_win.h"

#include "iconchanger/IconChangerUnit.h"
#include "package/ExeMod.h"

namespace kolvane {

StagedUninstaller StageUninstaller(const UninstallerBytes& uninstaller, const std::string& target,
                                   const std::string& iconFile) {
    StagedUninstaller staged;
    staged.file = StageString(uninstaller.image, target);
    // iconChanged stays false when the image is signed by its author or no icon file is named.
    if (!uninstaller.signedByAuthor && !iconFile.empty())
        staged.iconChanged = iconchanger::ChangeIconGroup(staged.file, "MAINICON", iconFile);
    return staged;
}

}  // namespace kolvane
