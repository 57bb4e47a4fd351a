#pragma once
// Deleting one installed file. A file that a program still holds after the programs were
// asked to close is queued, where the run may, to be deleted when the system next starts.
#include <functional>
#include <optional>
#include <string>

#include "installer/DestinationFolder_win.h"

namespace kolvane {

enum class Removal {
    Deleted,
    Gone,              // it was not there to delete
    QueuedForRestart,  // the system deletes it when it next starts
    Stayed,
};

// What removing a file takes from the system, as a seam for tests.
struct FileRemover {
    std::function<bool(const std::string& path)> remove;
    std::function<bool(const std::string& path)> exists;
    // Queues the file for deletion at the next start of the system: false where the run
    // may not (the queue is the machine's, and takes an administrator's rights).
    std::function<bool(const std::string& path)> queueForRestart;
};

// The system's own: the queue takes no read-only file, which a restart could not delete
// either.
FileRemover SystemFileRemover();

// Why files that stay in the installation `folder` may not be queued: the system deletes
// them when it next starts, before anyone signs in and with its own rights, through
// whatever stands at their path then. So only under a folder that passes the rules for a
// destination for everyone now (CheckDestination), as `securityOf` reads the folders on the
// way; nothing when it does.
std::optional<std::string> RestartQueueRefusal(
    const std::string& folder, const FolderSecurityReader& securityOf = FolderSecurityOf);

// Removes `file`; when it stays and `mayQueue` is set, queues it.
Removal RemoveInstalledFile(const std::string& file, bool mayQueue, const FileRemover& files);

}  // namespace kolvane
