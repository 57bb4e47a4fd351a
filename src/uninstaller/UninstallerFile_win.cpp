// Writing the uninstaller during the installation: the setup's own image without its
// packaged files, marked as the uninstaller, with its checksum and the setup's icon.
#include "app/Role.h"
#include "iconchanger/IconChangerUnit.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

namespace {

constexpr char kUninstallerName[] = "Uninstall0.exe";

}  // namespace

std::string TFormInstall::WriteUninstaller() {
    const std::string uninstaller = State.DestFolder + kUninstallerName;
    SelfImage.SetByte(kRoleMarkerOffset, kUninstallerMarker);
    // Without the packaged files the image is small; its checksum must cover what is left.
    std::string image = SelfImage.ToString();
    iconchanger::PeImageChecksum(reinterpret_cast<uint8_t*>(image.data()), image.size());
    WriteStringToFile(image, uninstaller);
    if (iconchanger::ChangeIconGroup(uninstaller, "MAINICON", State.Icon))
        ShowMessageBox("Uninstaller compiled successfully!", MessageKind::Information);
    return uninstaller;
}

}  // namespace kolvane
