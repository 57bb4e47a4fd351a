// The unattended run of either role: installs or uninstalls without a window, every
// message in the log, and gives the exit code.
#include <exception>

#include "installer/ExitCodes.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/Role.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

int TFormInstall::RunSilently() {
    if (!prepared_) return exit_codes::kDamagedSetup;
    failure_ = exit_codes::kSuccess;
    try {
        if (RoleOf(SelfImage) == Role::Uninstaller) {
            RunUninstallation();
        } else if (!EndIfDamaged() && !RefusesDowngrade()) {
            RunInstallation();
        }
    } catch (const std::exception& error) {
        ShowMessageBox(error.what(), MessageKind::Error);
        return exit_codes::kFileNotWritten;
    }
    if (failure_ == exit_codes::kSuccess && installed_ && restartNeeded_)
        return exit_codes::kRestartNeeded;
    return failure_;
}

}  // namespace kolvane
