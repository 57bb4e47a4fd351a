#include "installer/Registration_win.h"

#include <windows.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "package/ExeMod.h"
#include "ui/Registry_win.h"

namespace kolvane {
namespace {

// The setup and the uninstaller are 32-bit programs: both address the 64-bit copy of
// their keys, so that the uninstaller finds the entry the setup wrote.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// Anything else could address the Uninstall key itself or a key that is not ours.
bool IsEntryName(const std::string& keyName) {
    return !keyName.empty() && keyName.find('\\') == std::string::npos;
}

void WriteDefaultValue(const std::string& path, const std::string& value) {
    RegistryKey key = RegistryKey::Create(HKEY_CLASSES_ROOT, path, KEY_WRITE | kView);
    key.WriteString("", value);
    key.Flush();
}

}  // namespace

bool WriteUninstallEntry(const std::string& keyName, const InstalledProduct& product) {
    if (!IsEntryName(keyName)) return false;
    const RegistryKey uninstall =
        RegistryKey::Create(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WRITE | kView);
    RegistryKey entry = RegistryKey::Create(uninstall.Handle(), keyName, KEY_ALL_ACCESS | kView);
    const std::vector<EntryValue> values = UninstallEntryValues(product);
    for (const EntryValue& value : values) {
        if (const auto* text = std::get_if<std::string>(&value.data))
            entry.WriteString(value.name, *text);
        else
            entry.WriteDword(value.name, std::get<uint32_t>(value.data));
    }
    // Value names ignore case, as the registry compares them.
    const auto written = [&](const std::string& name) {
        return std::any_of(values.begin(), values.end(),
                           [&](const EntryValue& value) { return lstrcmpiA(value.name.c_str(), name.c_str()) == 0; });
    };
    for (const std::string& name : entry.ValueNames())
        if (!written(name)) entry.DeleteValue(name);
    return true;
}

void RemoveUninstallEntry(const std::string& keyName) {
    if (IsEntryName(keyName)) DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey, keyName, kView);
}

bool IsRegistrableFormat(std::string_view format) {
    return format.starts_with("*.") && format != "*.*";
}

void RegisterFileType(std::string_view format, const std::string& typeName,
                      const std::string& description) {
    if (!IsRegistrableFormat(format)) return;
    const std::string executable = ExecutablePath();
    WriteDefaultValue(typeName, description);
    WriteDefaultValue(typeName + "\\shell\\open\\command", executable + " %1");
    WriteDefaultValue(typeName + "\\DefaultIcon", executable + ",0");

    // The extension is lower-cased by the system's rules for the ANSI code page.
    std::string extension(format.substr(1));
    CharLowerBuffA(extension.data(), static_cast<DWORD>(extension.size()));
    WriteDefaultValue(extension, typeName);
}

}  // namespace kolvane
