#pragma once
// The setup writer's files over Win32 handles, with the system's texts in their errors.
#include <cstdint>
#include <optional>
#include <string>

#include "compiler/SetupWriter.h"
#include "package/FileHandle_win.h"

namespace kolvane {

// Which file a path or a handle leads to, whatever its name.
struct FileIdentity {
    DWORD volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an existing file or folder; nothing when it cannot be reached.
std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOf(const FileHandle& file);

// A project file, open for reading from construction on; others may read it meanwhile.
class Win32PayloadSource : public PayloadSource {
  public:
    explicit Win32PayloadSource(const std::string& path);
    std::string_view Next(std::string& scratch) override;
    const std::string& Path() const { return path_; }
    std::optional<FileIdentity> Identity() const { return IdentityOf(file_); }

  private:
    std::string path_;
    FileHandle file_;
};

class Win32SetupFile : public SetupFile {
  public:
    using SetupFile::SetupFile;
    void Create(std::string_view bytes) override;
    std::string Reopen() override;
    void Append(const char* bytes, size_t length) override;
    void RewriteStart(std::string_view bytes) override;

  private:
    FileHandle file_{INVALID_HANDLE_VALUE};
};

}  // namespace kolvane
