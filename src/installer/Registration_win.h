#pragma once
// The installation's traces in the registry: its entry in the system's list of installed
// programs, and the association of a file type with the setup.
#include <string>
#include <string_view>

#include "installer/UninstallEntry.h"
#include "script/ProjectRules.h"

namespace kolvane {

// The machine-wide list of installed programs, below HKEY_LOCAL_MACHINE.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The uninstall command the list of installed programs runs: the uninstaller's path in
// double quotes, so that a blank in it cannot end the program's name early.
std::string UninstallCommand(const std::string& uninstaller);

// Writes the entry `guid` below the Uninstall key with the values of
// UninstallEntryValues(product). An existing entry of that name keeps none of its values:
// those the new installation does not write are deleted. A `guid` that is not in registry
// form names no entry of ours: nothing is written, and the result is false. Throws
// PlatformError when the registry refuses a key or a value.
bool WriteUninstallEntry(const std::string& guid, const InstalledProduct& product);

// Deletes the entry `guid` with everything below it, in the view it was written in, when
// its uninstall command names `uninstaller` (without regard to case, quoted or not): an
// entry that another product wrote under the same GUID stays. Never raises; true when the
// entry went.
bool RemoveUninstallEntry(const std::string& guid, const std::string& uninstaller);

// Associates the extension of `format` (such as "*.Doc", giving ".doc") with the type
// `typeName`, described by `description`, opened and shown with the running executable.
// Writes nothing when IsRegistrableFormat refuses `format` or FileTypeRefusal names a
// reason. Throws PlatformError when the
// registry refuses a key or a value; the keys written before stay.
void RegisterFileType(std::string_view format, const std::string& typeName,
                      const std::string& description);

}  // namespace kolvane
