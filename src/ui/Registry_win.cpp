/*
 * Wraps Win32 registry calls in owned RegistryKey objects and, while a RegistryChangeRecorder
 * lives, reports an undo step for each change through the file-wide activeRecorder pointer. Create
 * finds the outermost key that is still missing before creating anything, and its undo deletes
 * that key with all it holds. WriteValue and DeleteValue first call RecordValueChange, which reads
 * the value's type and bytes and records a step that writes them back, or deletes the value if it
 * was not there. Each undo closure holds a handle of its own, so it still works after the caller's
 * key has been closed.
 */
#include "ui/Registry_win.h"

#include <memory>
#include <vector>

#include "package/PlatformError_win.h"
#include "package/WideText_win.h"

namespace kolvane {

namespace {

// Create keeps only these bits of the access it is given, so the check for missing keys and the
// undo work in the view the key was created in.
constexpr REGSAM kViews = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// Set by the recorder's constructor and cleared by its destructor; while it is null, nothing is
// recorded.
RegistryChangeRecorder::Record* activeRecorder = nullptr;

bool IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

// A handle of our own to `key`, which stays valid after the caller's is closed.
std::shared_ptr<RegistryKey> HandleOfOurOwn(HKEY key, REGSAM access) {
    // Predefined roots get no handle of their own; Create then uses the root itself.
    if (IsPredefined(key)) return nullptr;
    // Opening the empty subpath gives a second handle to the same key, with the access asked for.
    auto own = std::make_shared<RegistryKey>(RegistryKey::Open(key, "", access));
    return *own ? own : nullptr;
}

// The outermost key of `path` below `root` that does not exist yet, if any.
std::optional<std::string> FirstMissingKey(HKEY root, const std::string& path, REGSAM view) {
    // For "A\B\C" where only "A" exists, this tries "A", then "A\B", and returns "A\B"; deleting
    // that key also deletes C. At the last part, end is npos and substr takes the whole path.
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (!RegistryKey::Open(root, prefix, KEY_READ | view)) return prefix;
        if (end == std::string::npos) return std::nullopt;
    }
}

bool DeleteKeyAt(HKEY root, const std::string& path, REGSAM view) {
    // Opened by its full path in the wanted view, emptied, then deleted in that same view:
    // a 32-bit process would otherwise be redirected to the other copy of the key.
    RegistryKey key = RegistryKey::Open(
        root, path, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | view);
    // A null subkey makes RegDeleteTreeW empty the key but leave the key itself, which
    // RegDeleteKeyExW then removes in the given view.
    if (!key || RegDeleteTreeW(key.Handle(), nullptr) != ERROR_SUCCESS) return false;
    return RegDeleteKeyExW(root, Wide(path).c_str(), view, 0) == ERROR_SUCCESS;
}

}  // namespace

RegistryChangeRecorder::RegistryChangeRecorder(Record record) {
    activeRecorder = new Record(std::move(record));
}

RegistryChangeRecorder::~RegistryChangeRecorder() {
    delete activeRecorder;
    activeRecorder = nullptr;
}

RegistryKey RegistryKey::Create(HKEY root, const std::string& path, REGSAM access) {
    const REGSAM view = access & kViews;
    const std::optional<std::string> created =
        activeRecorder ? FirstMissingKey(root, path, view) : std::nullopt;
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        access, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw PlatformError("Failed to create key " + path + ". " + SystemErrorText(status));
    if (created) {
        // The lambda captures `parent`, which keeps the handle open until the undo step has run or
        // been dropped.
        std::shared_ptr<RegistryKey> parent = HandleOfOurOwn(root, KEY_ALL_ACCESS | view);
        const HKEY parentKey = parent ? parent->Handle() : root;
        (*activeRecorder)(
            [parent, parentKey, created, view] { return DeleteKeyAt(parentKey, *created, view); },
            "the registry key " + *created);
    }
    return RegistryKey(key, path);
}

RegistryKey RegistryKey::Open(HKEY root, const std::string& path, REGSAM access) {
    HKEY key = nullptr;
    // Any failure gives an empty object instead of an error.
    if (RegOpenKeyExW(root, Wide(path).c_str(), 0, access, &key) != ERROR_SUCCESS) key = nullptr;
    return RegistryKey(key, path);
}

void RegistryKey::ThrowValueError(const std::string& action, const std::string& name, LONG status) const {
    throw PlatformError("Cannot " + action + " registry value \"" + name + "\" in key " + path_ + ". " +
                        SystemErrorText(status));
}

void RegistryKey::WriteValue(const std::string& name, DWORD type, const void* data, size_t size) {
    // Recorded before writing, so the value that is read is the one this write replaces.
    if (activeRecorder) RecordValueChange(name);
    const LONG status = RegSetValueExW(key_, Wide(name).c_str(), 0, type,
                                       static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    if (status != ERROR_SUCCESS) ThrowValueError("write", name, status);
}

void RegistryKey::RecordValueChange(const std::string& name) const {
    // The caller's handle may be opened for writing only.
    std::shared_ptr<RegistryKey> own = HandleOfOurOwn(key_, KEY_SET_VALUE | KEY_QUERY_VALUE);
    if (!own) throw PlatformError("Cannot open key " + path_ + " to read it.");
    const std::wstring wideName = Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    const bool existed = RegQueryValueExW(own->Handle(), wideName.c_str(), nullptr, &type, nullptr,
                                          &size) == ERROR_SUCCESS;
    // When the value is missing, size stays 0 and the undo deletes the value instead of writing it
    // back.
    std::string earlier(size, '\0');
    if (existed &&
        RegQueryValueExW(own->Handle(), wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(earlier.data()), &size) != ERROR_SUCCESS)
        throw PlatformError("Cannot read registry value \"" + name + "\" in key " + path_ + ".");
    // The second query stores the size it actually wrote.
    earlier.resize(size);
    (*activeRecorder)(
        [own, wideName, existed, type, earlier] {
            if (!existed) return RegDeleteValueW(own->Handle(), wideName.c_str()) == ERROR_SUCCESS;
            return RegSetValueExW(own->Handle(), wideName.c_str(), 0, type,
                                  reinterpret_cast<const BYTE*>(earlier.data()),
                                  static_cast<DWORD>(earlier.size())) == ERROR_SUCCESS;
        },
        "the registry value \"" + name + "\" in key " + path_);
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
    // Stored in UTF-16 with its terminating NUL, as the system expects.
    const std::wstring wide = Wide(value);
    // For "ab", this gives 3 units with the NUL, so 6 bytes.
    WriteValue(name, REG_SZ, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
}

void RegistryKey::WriteDword(const std::string& name, uint32_t value) {
    const DWORD data = value;
    WriteValue(name, REG_DWORD, &data, sizeof data);
}

void RegistryKey::DeleteValue(const std::string& name) {
    if (activeRecorder) RecordValueChange(name);
    const LONG status = RegDeleteValueW(key_, Wide(name).c_str());
    // A value that was not there counts as deleted.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ThrowValueError("delete", name, status);
}

std::vector<std::string> RegistryKey::ValueNames() const {
    DWORD count = 0, longest = 0;
    RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                     nullptr, nullptr, nullptr);
    std::vector<std::string> names;
    for (DWORD index = 0; index < count; ++index) {
        // The longest name is counted without its terminating NUL, hence the extra unit. On
        // success, size holds the name's length without that NUL.
        std::wstring name(longest + 1, L'\0');
        DWORD size = longest + 1;
        if (RegEnumValueW(key_, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            names.push_back(Narrow(name.substr(0, size)));
    }
    return names;
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
    const std::wstring wideName = Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // size is given in bytes; for 6 bytes this makes 3 units plus one.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A stored string need not end in NUL; the extra unit above guarantees one. One that is
    // no Unicode text is none the program wrote.
    return TryNarrow(data.c_str());
}

std::optional<RegistryValue> RegistryKey::ReadValue(const std::string& name) const {
    const std::wstring wideName = Wide(name);
    RegistryValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &value.type,
                         reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may have shrunk between the two queries.
    value.bytes.resize(size);
    return value;
}

void RegistryKey::WriteValue(const std::string& name, const RegistryValue& value) {
    WriteValue(name, value.type, value.bytes.data(), value.bytes.size());
}

bool RegistryKey::IsEmpty() const {
    DWORD subkeys = 0, values = 0;
    // A key whose information cannot be queried counts as not empty.
    return RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys == 0 && values == 0;
}

bool DeleteEmptyKey(HKEY root, const std::string& path, REGSAM view) {
    const RegistryKey key = RegistryKey::Open(root, path, KEY_QUERY_VALUE | view);
    // The key is opened only to check that it is empty; the delete then goes by path in the same
    // view.
    return key && key.IsEmpty() &&
           RegDeleteKeyExW(root, Wide(path).c_str(), view, 0) == ERROR_SUCCESS;
}

bool DeleteKeyTree(HKEY root, const std::string& parent, const std::string& name, REGSAM view) {
    // For example, parent "Software\X" and name "Y" give the path "Software\X\Y".
    return DeleteKeyAt(root, parent + "\\" + name, view);
}

}  // namespace kolvane
