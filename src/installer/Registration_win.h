#pragma once
// The installation's traces in the registry: its entry in the system's list of installed
// programs, and the association of a file type with the setup.
#include <string>
#include <string_view>

#include "installer/UninstallEntry.h"

namespace kolvane {

// The machine-wide list of installed programs, below HKEY_LOCAL_MACHINE.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Writes the entry `keyName` (the project's GUID) below the Uninstall key with the values
// of UninstallEntryValues(product). An existing entry of that name keeps none of its
// values: those the new installation does not write are deleted. A key name that does
// not name exactly one entry (empty, or holding a backslash) writes nothing and gives
// false. Throws PlatformError when the registry refuses a key or a value.
bool WriteUninstallEntry(const std::string& keyName, const InstalledProduct& product);

// Deletes the entry `keyName` with everything below it, in the view it was written in.
// Never raises; a key name that WriteUninstallEntry refuses removes nothing.
void RemoveUninstallEntry(const std::string& keyName);

// Whether a project's file-type pattern is one to register: "*." followed by something,
// and not "*.*".
bool IsRegistrableFormat(std::string_view format);

// Associates the extension of `format` (such as "*.Doc", giving ".doc") with the type
// `typeName`, described by `description`, opened and shown with the running executable.
// Writes nothing when IsRegistrableFormat refuses `format`. Throws PlatformError when the
// registry refuses a key or a value; the keys written before stay.
void RegisterFileType(std::string_view format, const std::string& typeName,
                      const std::string& description);

}  // namespace kolvane
