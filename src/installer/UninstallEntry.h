#pragma once
// What the entry in the system's list of installed programs says about an installation,
// as the values package managers and the list itself read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "installer/SetupArguments.h"

namespace kolvane {

// What the entry tells; an empty text is left out of the entry.
struct InstalledProduct {
    std::string displayName;
    std::string uninstallCommand;
    std::string quietUninstallCommand;
    std::string version;
    std::string publisher;
    std::string location;
    std::string icon;  // a file; the entry adds the number of its first icon
    uint64_t installedBytes = 0;
    std::string installDate;  // YYYYMMDD
    // The LANGID of the language the setup spoke, which its uninstaller and a later setup
    // speak too; 0 writes none.
    uint16_t language = 0;
};

// The entry's value that records the language.
inline constexpr char kLanguageValue[] = "Language";

// One value of the entry: a string (REG_SZ) or a number (REG_DWORD).
struct EntryValue {
    std::string name;
    std::variant<std::string, uint32_t> data;
    bool operator==(const EntryValue&) const = default;
};

// The name the list of installed programs shows: the product and its version.
std::string DisplayName(std::string_view product, std::string_view version);

// The entry's values in the order they are written: "DisplayName" and "UnInstallString"
// first, then the others that have something to say.
std::vector<EntryValue> UninstallEntryValues(const InstalledProduct& product);

// The commands the list of installed programs runs to remove an installation: the
// uninstaller's path in double quotes, with "/CURRENTUSER" for an installation of the
// current user alone, so that it removes that kind's traces and asks for no rights; the
// quiet one adds "/S".
std::string UninstallCommand(const std::string& uninstaller, InstallScope scope);
std::string QuietUninstallCommand(const std::string& uninstaller, InstallScope scope);

// The major and minor number of a version that begins with a decimal number, such as
// "1.05 beta" (1, 5); the minor number is 0 when no number follows the first ".".
// Nothing when the version does not begin with a digit or a number passes 32 bits.
std::optional<std::pair<uint32_t, uint32_t>> VersionNumbers(std::string_view version);

}  // namespace kolvane
