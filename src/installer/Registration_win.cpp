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

// The program an uninstall command starts: the quoted part at its front, or the whole
// command as older entries wrote it, unquoted.
std::string ProgramOfCommand(const std::string& command) {
    if (!command.starts_with('"')) return command;
    return command.substr(1, command.find('"', 1) - 1);
}

// The same file by its full path, without regard to case: C:\A\..\B names c:\b.
bool NamesSameFile(const std::string& first, const std::string& second) {
    auto fullPath = [](const std::string& path) {
        char buffer[MAX_PATH * 4];
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
        return length == 0 || length >= sizeof buffer ? path : std::string(buffer, length);
    };
    return lstrcmpiA(fullPath(first).c_str(), fullPath(second).c_str()) == 0;
}

void WriteDefaultValue(const std::string& path, const std::string& value) {
    RegistryKey key = RegistryKey::Create(HKEY_CLASSES_ROOT, path, KEY_WRITE | kView);
    key.WriteString("", value);
    key.Flush();
}

}  // namespace

std::string UninstallCommand(const std::string& uninstaller) {
    return "\"" + uninstaller + "\"";
}

bool WriteUninstallEntry(const std::string& guid, const InstalledProduct& product) {
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey uninstall =
        RegistryKey::Create(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WRITE | kView);
    RegistryKey entry = RegistryKey::Create(uninstall.Handle(), guid, KEY_ALL_ACCESS | kView);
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

bool RemoveUninstallEntry(const std::string& guid, const std::string& uninstaller) {
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey entry = RegistryKey::Open(
        HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + guid, KEY_READ | kView);
    if (!entry) return false;
    const std::optional<std::string> command = entry.ReadString("UnInstallString");
    if (!command || !NamesSameFile(ProgramOfCommand(*command), uninstaller)) return false;
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey, guid, kView);
}

void RegisterFileType(std::string_view format, const std::string& typeName,
                      const std::string& description) {
    if (!IsRegistrableFormat(format) || FileTypeRefusal(format)) return;
    // Quoted for the shell, which reads the command: the setup's path and the document's
    // may both hold blanks.
    const std::string executable = "\"" + ExecutablePath() + "\"";
    WriteDefaultValue(typeName, description);
    WriteDefaultValue(typeName + "\\shell\\open\\command", executable + " \"%1\"");
    WriteDefaultValue(typeName + "\\DefaultIcon", executable + ",0");

    // The extension is lower-cased by the system's rules for the ANSI code page.
    std::string extension(format.substr(1));
    CharLowerBuffA(extension.data(), static_cast<DWORD>(extension.size()));
    WriteDefaultValue(extension, typeName);
}

}  // namespace kolvane
