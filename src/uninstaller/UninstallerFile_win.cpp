#include "uninstaller/UninstallerFile_win.h"

#include "iconchanger/IconChangerUnit.h"
#include "package/ExeMod.h"

namespace kolvane {

StagedUninstaller StageUninstaller(const std::string& image, const std::string& target,
                                   const std::string& iconFile) {
    StagedUninstaller staged;
    staged.file = StageString(image, target);
    staged.iconChanged = iconchanger::ChangeIconGroup(staged.file, "MAINICON", iconFile);
    return staged;
}

}  // namespace kolvane
