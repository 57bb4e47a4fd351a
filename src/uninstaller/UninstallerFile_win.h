#pragma once
// The uninstaller's file: the setup's own image without its packaged files, marked as the
// uninstaller, with its checksum and the setup's icon.
#include <string>

namespace kolvane {

struct StagedUninstaller {
    std::string file;  // written whole beside its target, under a name of its own
    bool iconChanged = false;
};

// Makes the uninstaller from the program's own image, whose packaged files are cut out
// already, and writes it beside `target` with the icon of `iconFile`. The icon goes in
// before the file takes its name, so that an entry never finds it half-made.
StagedUninstaller StageUninstaller(const std::string& target, const std::string& iconFile);

}  // namespace kolvane
