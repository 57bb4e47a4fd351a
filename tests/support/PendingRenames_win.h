#pragma once
// Test helper: the machine's queue of files to rename or delete when it next starts
// ("PendingFileRenameOperations"), read, and put back as it was found when this ends.
#include <windows.h>

#include <optional>
#include <string>

namespace kolvane::testing_support {

class PendingRenames {
  public:
    PendingRenames() : before_(Read()) {}
    ~PendingRenames() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (before_)
            RegSetValueExA(key, kValue, 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(before_->data()),
                           static_cast<DWORD>(before_->size()));
        else
            RegDeleteValueA(key, kValue);
        RegCloseKey(key);
    }
    PendingRenames(const PendingRenames&) = delete;
    PendingRenames& operator=(const PendingRenames&) = delete;

    // The queue as the system keeps it: pairs of names, each NUL-ended; nothing when empty.
    static std::optional<std::string> Read() {
        std::string data(1 << 16, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr,
                         data.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        return data.substr(0, size);
    }
    // Whether `path` is queued to be deleted: its name, then an empty one.
    static bool QueuedForDeletion(const std::string& path) {
        return Read().value_or("").find("\\??\\" + path + std::string(2, '\0')) !=
               std::string::npos;
    }

  private:
    static constexpr char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    static constexpr char kValue[] = "PendingFileRenameOperations";
    std::optional<std::string> before_;
};

}  // namespace kolvane::testing_support
