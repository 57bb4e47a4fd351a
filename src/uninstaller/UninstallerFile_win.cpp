#include "uninstaller/UninstallerFile_win.h"

#include "iconchanger/IconChangerUnit.h"
#include "package/ExeMod.h"
#include "package/Role.h"

namespace kolvane {

StagedUninstaller StageUninstaller(const std::string& target, const std::string& iconFile) {
    SelfImage.SetByte(kRoleMarkerOffset, kUninstallerMarker);
    // Without the packaged files the image is small; its checksum must cover what is left.
    std::string image = SelfImage.ToString();
    iconchanger::PeImageChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size());
    StagedUninstaller staged;
    staged.file = StageString(image, target);
    staged.iconChanged = iconchanger::ChangeIconGroup(staged.file, "MAINICON", iconFile);
    return staged;
}

}  // namespace kolvane
