// Writing the uninstaller during the installation: the setup's own image without its
// packaged files, marked as the uninstaller, with its checksum and the setup's icon.
#include "iconchanger/IconChangerUnit.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/Role.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

namespace {

constexpr char kUninstallerName[] = "Uninstall0.exe";

}  // namespace

std::string TFormInstall::WriteUninstaller(InstallTransaction& run) {
    const std::string uninstaller = State.DestFolder + kUninstallerName;
    SelfImage.SetByte(kRoleMarkerOffset, kUninstallerMarker);
    // Without the packaged files the image is small; its checksum must cover what is left.
    std::string image = SelfImage.ToString();
    iconchanger::PeImageChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size());
    // The icon goes in before the file takes its name: an entry never finds it half-made.
    const std::string staged = StageString(image, uninstaller);
    const bool iconChanged = iconchanger::ChangeIconGroup(staged, "MAINICON", State.Icon);
    run.PutInPlace(staged, uninstaller);
    if (iconChanged) ShowMessageBox("Uninstaller compiled successfully!", MessageKind::Information);
    return uninstaller;
}

}  // namespace kolvane
