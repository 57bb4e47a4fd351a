#pragma once
// Registry keys as owned objects, with the few operations the setup and the uninstaller
// need. Failures to create a key or write a value throw PlatformError.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolvane {

// A value as the registry keeps it: its type and its bytes.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RegistryValue&) const = default;
};

class RegistryKey {
  public:
    // Opens `path` below `root`, creating it and its missing parents; throws
    // "Failed to create key <path>." with the system's text when that fails.
    static RegistryKey Create(HKEY root, const std::string& path, REGSAM access);
    // Opens an existing key; an empty object when it is missing or cannot be opened.
    static RegistryKey Open(HKEY root, const std::string& path, REGSAM access);

    RegistryKey(RegistryKey&& other) noexcept
        : key_(std::exchange(other.key_, nullptr)), path_(std::move(other.path_)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        std::swap(key_, other.key_);
        std::swap(path_, other.path_);
        return *this;
    }
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }

    explicit operator bool() const { return key_ != nullptr; }
    HKEY Handle() const { return key_; }

    // An empty name is the key's default value. Throws, naming the value and the key, when
    // the value cannot be written.
    void WriteString(const std::string& name, const std::string& value);
    void WriteDword(const std::string& name, uint32_t value);
    // Throws, naming the value and the key, when a value that is there cannot be deleted.
    void DeleteValue(const std::string& name);
    // The names of the key's values, the default value as "".
    std::vector<std::string> ValueNames() const;
    // Nothing when the value is missing or is not a plain string (REG_SZ).
    std::optional<std::string> ReadString(const std::string& name) const;
    // Any value, as it is kept; nothing when it is missing or cannot be read.
    std::optional<RegistryValue> ReadValue(const std::string& name) const;
    // Writes a value of any type, as ReadValue gave it.
    void WriteValue(const std::string& name, const RegistryValue& value);
    // Whether the key holds neither values nor subkeys.
    bool IsEmpty() const;
    // Commits the key's changes to disk now rather than when the system gets to it.
    void Flush() { RegFlushKey(key_); }

  private:
    RegistryKey(HKEY key, std::string path) : key_(key), path_(std::move(path)) {}
    void WriteValue(const std::string& name, DWORD type, const void* data, size_t size);
    [[noreturn]] void ThrowValueError(const std::string& action, const std::string& name, LONG status) const;
    // Tells the active RegistryChangeRecorder how to put the value `name` back. Whatever
    // writes or deletes a value calls it first.
    void RecordValueChange(const std::string& name) const;

    HKEY key_ = nullptr;
    std::string path_;  // as it was opened, for error texts
};

// While one lives, every key this process creates and every value it writes through
// RegistryKey is reported to `record` with the step that undoes it (the key deleted with
// what it holds, the value put back as it was or deleted), so that an installation that
// fails can be undone. One at a time, on one thread.
class RegistryChangeRecorder {
  public:
    using Record = std::function<void(std::function<bool()> undo, std::string what)>;
    explicit RegistryChangeRecorder(Record record);
    ~RegistryChangeRecorder();
    RegistryChangeRecorder(const RegistryChangeRecorder&) = delete;
    RegistryChangeRecorder& operator=(const RegistryChangeRecorder&) = delete;
};

// Deletes the key `parent`\`name` below `root` with all its subkeys and values, in the
// registry view `view` (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY). False when it was not
// there or could not be deleted.
bool DeleteKeyTree(HKEY root, const std::string& parent, const std::string& name, REGSAM view);

// Deletes the key `path` below `root` in the view `view` when it holds nothing; a key with
// values or subkeys stays. False when it stayed or was not there.
bool DeleteEmptyKey(HKEY root, const std::string& path, REGSAM view);

}  // namespace kolvane
