/*
 * Writes, checks, reads and removes a product's entry in the registry's uninstall list for an
 * install scope, always through the same registry view. Removal and the recorded-language lookup
 * first go through HoldsUninstallEntry, which accepts an entry only if its UnInstallString starts
 * the given uninstaller, so an entry of the same GUID naming another program is left alone.
 * ScopeOfEntryNaming searches both lists for such an entry.
 */
#include "installer/Registration_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

#include "builder/SetupFiles_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/ProjectRules.h"
#include "ui/Registry_win.h"

namespace kolvane {
namespace {

constexpr REGSAM kView = kRegistryView;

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
        // A path the system cannot make full is compared as given.
        return full.empty() ? path : full;
    };
    if (EqualIgnoringCase(fullPath(first), fullPath(second))) return true;
    const std::optional<FileIdentity> identity = IdentityOf(first);
    // The file identities decide only when both can be read; a missing one on either side gives
    // false.
    return identity && identity == IdentityOf(second);
}

}  // namespace

// The user's own list lies below HKEY_CURRENT_USER, which the user may write without an
// administrator's rights.
HKEY UninstallListRoot(InstallScope scope) {
    return scope == InstallScope::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool CommandStarts(const std::string& command, const std::string& program) {
    return NamesSameFile(ProgramOfCommand(command), program);
}

bool WriteUninstallEntry(InstallScope scope, const std::string& guid,
                         const InstalledProduct& product) {
    // A name that is not a registry GUID writes nothing.
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey uninstall =
        RegistryKey::Create(UninstallListRoot(scope), kUninstallKey, KEY_WRITE | kView);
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
        return std::any_of(values.begin(), values.end(), [&](const EntryValue& value) {
            return EqualIgnoringCase(value.name, name);
        });
    };
    // Values the entry held before that this product no longer writes are deleted, leaving exactly
    // the current set.
    for (const std::string& name : entry.ValueNames())
        if (!written(name)) entry.DeleteValue(name);
    return true;
}

bool HoldsUninstallEntry(InstallScope scope, const std::string& guid,
                         const std::string& uninstaller) {
    if (!IsRegistryGuid(guid)) return false;
    const RegistryKey entry = RegistryKey::Open(
        UninstallListRoot(scope), std::string(kUninstallKey) + "\\" + guid, KEY_READ | kView);
    if (!entry) return false;
    const std::optional<std::string> command = entry.ReadString("UnInstallString");
    // An entry without UnInstallString, or one that starts another program, is not taken as this
    // uninstaller's.
    return command && CommandStarts(*command, uninstaller);
}

std::optional<uint16_t> LanguageOfEntry(const RegistryKey& entry) {
    const std::optional<RegistryValue> value = entry.ReadValue(kLanguageValue);
    // Only a 4-byte REG_DWORD counts; it is copied with memcpy because the byte buffer carries no
    // alignment for a uint32_t.
    if (!value || value->type != REG_DWORD || value->bytes.size() != sizeof(uint32_t))
        return std::nullopt;
    uint32_t langId = 0;
    std::memcpy(&langId, value->bytes.data(), sizeof langId);
    // 0 and values above 16 bits are not taken as language ids.
    if (langId == 0 || langId > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(langId);
}

std::optional<uint16_t> RecordedLanguage(InstallScope scope, const std::string& guid,
                                         const std::string& uninstaller) {
    if (!HoldsUninstallEntry(scope, guid, uninstaller)) return std::nullopt;
    // Opened again to read the language once the entry is known to start this uninstaller.
    const RegistryKey entry = RegistryKey::Open(
        UninstallListRoot(scope), std::string(kUninstallKey) + "\\" + guid, KEY_READ | kView);
    return entry ? LanguageOfEntry(entry) : std::nullopt;
}

bool RemoveUninstallEntry(InstallScope scope, const std::string& guid,
                          const std::string& uninstaller) {
    // Only an entry that starts this uninstaller is deleted, with its whole key tree.
    return HoldsUninstallEntry(scope, guid, uninstaller) &&
           DeleteKeyTree(UninstallListRoot(scope), kUninstallKey, guid, kView);
}

std::optional<InstallScope> ScopeOfEntryNaming(const std::string& uninstaller) {
    // The all-users list is searched before the user's own, so an entry in both lists gives
    // AllUsers.
    for (const InstallScope scope : {InstallScope::AllUsers, InstallScope::CurrentUser}) {
        const RegistryKey list =
            RegistryKey::Open(UninstallListRoot(scope), kUninstallKey, KEY_READ | kView);
        if (!list) continue;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof name / sizeof *name;
            const LSTATUS status = RegEnumKeyExW(list.Handle(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            // A name that does not fit 256 characters with its terminator is skipped by moving on
            // to the next index.
            if (status == ERROR_MORE_DATA) continue;  // longer than any GUID
            // ERROR_NO_MORE_ITEMS, or any other failure, ends the search of this list.
            if (status != ERROR_SUCCESS) break;
            // length comes back as the characters copied, without the terminator.
            const std::optional<std::string> guid = TryNarrow({name, length});
            if (guid && HoldsUninstallEntry(scope, *guid, uninstaller)) return scope;
        }
    }
    return std::nullopt;
}

}  // namespace kolvane
