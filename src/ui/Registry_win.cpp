#include "ui/Registry_win.h"

#include <vector>

#include "package/PlatformError_win.h"

namespace kolvane {

RegistryKey RegistryKey::Create(HKEY root, const std::string& path, REGSAM access) {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        access, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw PlatformError("Failed to create key " + path + ". " + SystemErrorText(status));
    return RegistryKey(key, path);
}

RegistryKey RegistryKey::Open(HKEY root, const std::string& path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) key = nullptr;
    return RegistryKey(key, path);
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
    // The stored string includes its terminating NUL, as the system expects.
    const LONG status =
        RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    if (status != ERROR_SUCCESS)
        throw PlatformError("Cannot write registry value \"" + name + "\" in key " + path_ + ". " +
                            SystemErrorText(status));
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A stored string need not end in NUL; the extra byte above guarantees one.
    return std::string(data.data());
}

bool DeleteKeyTree(HKEY root, const std::string& parent, const std::string& name, REGSAM view) {
    const std::string path = parent + "\\" + name;
    // Opened by its full path in the wanted view, emptied, then deleted in that same view:
    // a 32-bit process would otherwise be redirected to the other copy of the key.
    RegistryKey key = RegistryKey::Open(
        root, path, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | view);
    if (!key || RegDeleteTreeA(key.Handle(), nullptr) != ERROR_SUCCESS) return false;
    return RegDeleteKeyExA(root, path.c_str(), view, 0) == ERROR_SUCCESS;
}

}  // namespace kolvane
