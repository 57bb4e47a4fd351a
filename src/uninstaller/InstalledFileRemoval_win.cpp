/*
 * Builds the system's file remover and removes one installed file through it: deletion first, then
 * a check whether it still exists, then the restart queue only when permitted. The queue refusal
 * reuses the all-users destination check, turning its error into text.
 */
#include "uninstaller/InstalledFileRemoval_win.h"

#include <windows.h>

#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"

namespace kolvane {

FileRemover SystemFileRemover() {
    return {
        [](const std::string& path) { return RemoveFile(path); },
        [](const std::string& path) { return FileExists(path); },
        [](const std::string& path) {
            const DWORD attributes = AttributesOf(path);
            // A missing, read-only or directory path is refused before anything is queued; the
            // null destination asks the system to delete the file at restart.
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) &&
                   MoveFileExW(WidePath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        },
    };
}

std::optional<std::string> RestartQueueRefusal(const std::string& folder,
                                               const FolderSecurityReader& securityOf) {
    try {
        CheckDestination(folder, InstallScope::AllUsers, securityOf);
    } catch (const PlatformError& refusal) {
        return refusal.what();
    }
    return std::nullopt;
}

Removal RemoveInstalledFile(const std::string& file, bool mayQueue, const FileRemover& files) {
    if (files.remove(file)) return Removal::Deleted;
    if (!files.exists(file)) return Removal::Gone;
    return mayQueue && files.queueForRestart(file) ? Removal::QueuedForRestart : Removal::Stayed;
}

}  // namespace kolvane
