#pragma once
// The uninstaller's file, written beside its target with the setup's icon.
#include <string>

#include "package/UninstallerImage.h"

namespace kolvane {

struct StagedUninstaller {
    std::string file;  // written whole beside its target, under a name of its own
    bool iconChanged = false;
};

// Writes the uninstaller beside `target` with the icon of `iconFile`, unless it is signed or
// no icon is named. The
// icon goes in before the file takes its name, so that an entry never finds it half-made.
StagedUninstaller StageUninstaller(const UninstallerBytes& uninstaller, const std::string& target,
                                   const std::string& iconFile);

}  // namespace kolvane
