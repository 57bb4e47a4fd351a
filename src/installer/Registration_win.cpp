#include "installer/Registration_win.h"

#include <windows.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "builder/SetupFiles_win.h"
#include "package/ExeMod.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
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

// The same file by its full path, without regard to case (C:\A\..\B names c:\b), or one
// file reached by two paths, such as through a drive letter given to its folder.
bool NamesSameFile(const std::string& first, const std::string& second) {
    auto fullPath = [](const std::string& path) {
        const std::string full = FullPathOf(path);
        return full.empty() ? path : full;
    };
    if (EqualIgnoringCase(fullPath(first), fullPath(second))) return true;
    const std::optional<FileIdentity> identity = IdentityOf(first);
    return identity && identity == IdentityOf(second);
}

// The user's own list of installed programs and file types lie below HKEY_CURRENT_USER,
// which the user may write without an administrator's rights.
HKEY EntryRoot(InstallScope scope) {
    return scope == InstallScope::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

struct ClassesKey {
    HKEY root;
    std::string prefix;  // joined in front of each key's path
};

ClassesKey ClassesOf(InstallScope scope) {
    if (scope == InstallScope::CurrentUser) return {HKEY_CURRENT_USER, "Software\\Classes\\"};
    return {HKEY_CLASSES_ROOT, ""};
}

void WriteDefaultValue(const ClassesKey& classes, const std::string& path,
                       const std::string& value) {
    RegistryKey key = RegistryKey::Create(classes.root, classes.prefix + path, KEY_WRITE | kView);
    key.WriteString("", value);
    key.Flush();
}

}  // namespace

bool WriteUninstallEntry(InstallScope scope, const std::string& guid,
                         const InstalledProduct& product) {
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey uninstall =
        RegistryKey::Create(EntryRoot(scope), kUninstallKey, KEY_WRITE | kView);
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
                           [&](const EntryValue& value) { return EqualIgnoringCase(value.name, name); });
    };
    for (const std::string& name : entry.ValueNames())
        if (!written(name)) entry.DeleteValue(name);
    return true;
}

bool HoldsUninstallEntry(InstallScope scope, const std::string& guid,
                         const std::string& uninstaller) {
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey entry = RegistryKey::Open(
        EntryRoot(scope), std::string(kUninstallKey) + "\\" + guid, KEY_READ | kView);
    if (!entry) return false;
    const std::optional<std::string> command = entry.ReadString("UnInstallString");
    return command && NamesSameFile(ProgramOfCommand(*command), uninstaller);
}

bool RemoveUninstallEntry(InstallScope scope, const std::string& guid,
                          const std::string& uninstaller) {
    return HoldsUninstallEntry(scope, guid, uninstaller) &&
           DeleteKeyTree(EntryRoot(scope), kUninstallKey, guid, kView);
}

std::optional<InstallScope> ScopeOfEntryNaming(const std::string& uninstaller) {
    for (const InstallScope scope : {InstallScope::AllUsers, InstallScope::CurrentUser}) {
        const RegistryKey list =
            RegistryKey::Open(EntryRoot(scope), kUninstallKey, KEY_READ | kView);
        if (!list) continue;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof name / sizeof *name;
            const LSTATUS status = RegEnumKeyExW(list.Handle(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) continue;  // longer than any GUID
            if (status != ERROR_SUCCESS) break;
            const std::optional<std::string> guid = TryNarrow({name, length});
            if (guid && HoldsUninstallEntry(scope, *guid, uninstaller)) return scope;
        }
    }
    return std::nullopt;
}

void RegisterFileType(InstallScope scope, std::string_view format, const std::string& typeName,
                      const std::string& description) {
    if (!IsRegistrableFormat(format) || FileTypeRefusal(format)) return;
    // Quoted for the shell, which reads the command: the setup's path and the document's
    // may both hold blanks.
    const std::string executable = "\"" + ExecutablePath() + "\"";
    const ClassesKey classes = ClassesOf(scope);
    WriteDefaultValue(classes, typeName, description);
    WriteDefaultValue(classes, typeName + "\\shell\\open\\command", executable + " \"%1\"");
    WriteDefaultValue(classes, typeName + "\\DefaultIcon", executable + ",0");

    // The extension is lower-cased by the system's rules.
    const std::string extension = LowerCase(format.substr(1));
    WriteDefaultValue(classes, extension, typeName);
}

}  // namespace kolvane
