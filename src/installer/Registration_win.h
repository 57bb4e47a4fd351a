#pragma once
// The installation's traces in the registry: its entry in the system's list of installed
// programs, and the association of a file type with the setup.
#include <optional>
#include <string>
#include <string_view>

#include "installer/SetupArguments.h"
#include "installer/UninstallEntry.h"
#include "script/ProjectRules.h"

namespace kolvane {

// The list of installed programs: the machine's below HKEY_LOCAL_MACHINE, where an
// installation for all users goes; the user's own below HKEY_CURRENT_USER, where one for
// the current user alone goes. Each installation writes and removes only its own kind's.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Writes the entry `guid` below the scope's Uninstall key with the values of
// UninstallEntryValues(product). An existing entry of that name keeps none of its values:
// those the new installation does not write are deleted. A `guid` that is not in registry
// form names no entry of ours: nothing is written, and the result is false. Throws
// PlatformError when the registry refuses a key or a value.
bool WriteUninstallEntry(InstallScope scope, const std::string& guid,
                         const InstalledProduct& product);

// Deletes the entry `guid` of the scope's list with everything below it, in the view it
// was written in, when its uninstall command names `uninstaller` (without regard to case,
// quoted or not, whatever arguments follow): an entry that another product wrote under
// the same GUID stays. Never raises; true when the entry went.
bool RemoveUninstallEntry(InstallScope scope, const std::string& guid,
                          const std::string& uninstaller);

// Whether the scope's list holds the entry `guid` and its uninstall command names
// `uninstaller`, as RemoveUninstallEntry compares them.
bool HoldsUninstallEntry(InstallScope scope, const std::string& guid,
                         const std::string& uninstaller);

// Which list holds an entry, named by a GUID, whose uninstall command names `uninstaller`:
// the machine's when both do, nothing when neither does. An uninstaller started without
// "/CURRENTUSER" (from its folder, or by a tool that runs the command without its switch)
// so finds an installation for the current user alone.
std::optional<InstallScope> ScopeOfEntryNaming(const std::string& uninstaller);

// Associates the extension of `format` (such as "*.Doc", giving ".doc") with the type
// `typeName`, described by `description`, opened and shown with the running executable:
// for all users in HKEY_CLASSES_ROOT, for the current user in its Software\Classes.
// Writes nothing when IsRegistrableFormat refuses `format` or FileTypeRefusal names a
// reason. Throws PlatformError when the registry refuses a key or a value; the keys
// written before stay.
void RegisterFileType(InstallScope scope, std::string_view format, const std::string& typeName,
                      const std::string& description);

}  // namespace kolvane
