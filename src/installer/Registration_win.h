#pragma once
// The installation's entry in the system's list of installed programs.
#include <windows.h>

#include <optional>
#include <string>

#include "installer/SetupArguments.h"
#include "installer/UninstallEntry.h"
#include "ui/Registry_win.h"

namespace kolvane {

// The list of installed programs: the machine's below HKEY_LOCAL_MACHINE, where an
// installation for all users goes; the user's own below HKEY_CURRENT_USER, where one for
// the current user alone goes. Each installation writes and removes only its own kind's.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The root of the scope's list: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
HKEY UninstallListRoot(InstallScope scope);

// The setup and the uninstaller are 32-bit programs: both address the 64-bit copy of
// their keys, so that the uninstaller finds what the setup wrote.
inline constexpr REGSAM kRegistryView = KEY_WOW64_64KEY;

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

// The LANGID an entry's "Language" value records, when it holds one.
std::optional<uint16_t> LanguageOfEntry(const RegistryKey& entry);
// The language recorded by the entry of `guid` in the list of `scope`, when that entry's
// command names `uninstaller`.
std::optional<uint16_t> RecordedLanguage(InstallScope scope, const std::string& guid,
                                         const std::string& uninstaller);

// Whether `command`, a command line or an icon location as the registry keeps them,
// starts `program`: its quoted front part, or the whole of it when it is not quoted, names
// the same file as `program` (without regard to case, or by the file's identity).
bool CommandStarts(const std::string& command, const std::string& program);

}  // namespace kolvane
