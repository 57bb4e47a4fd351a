/*
 * Names a file in a folder so that a command can start it. The plain path is tried first, then the
 * folder's short form; both are measured against MAX_PATH in UTF-16 units.
 */
#include "installer/StartablePath_win.h"

#include <windows.h>

#include "package/PlatformError_win.h"
#include "package/Utf8.h"

namespace kolvane {

namespace {

bool Startable(std::string_view path) {
    // Counted in UTF-16 units, not in UTF-8 bytes, and strictly below MAX_PATH: 259 units pass,
    // 260 fail.
    return Utf16Length(path) < MAX_PATH;
}

}  // namespace

std::string StartablePath(const std::string& folder, std::string_view name,
                          const ShortPathReader& shortPathOf) {
    std::string path = folder + std::string(name);
    if (Startable(path)) return path;
    std::string shortFolder = shortPathOf(folder);
    // The short form may come back without its closing backslash, so one is added before the name;
    // an empty result means the drive keeps no short form.
    if (!shortFolder.empty() && !shortFolder.ends_with('\\')) shortFolder += '\\';
    if (!shortFolder.empty() && Startable(shortFolder + std::string(name)))
        return shortFolder + std::string(name);
    // The message drops the folder's closing backslashes, so "C:\long\" shows as "C:\long".
    throw PlatformError("The folder \"" + folder.substr(0, folder.find_last_not_of('\\') + 1) +
                        "\" is too long: Windows starts no program from a path of " +
                        std::to_string(MAX_PATH) +
                        " characters or more, and the drive keeps no shorter name for the "
                        "folder. Choose a shorter folder.");
}

}  // namespace kolvane
