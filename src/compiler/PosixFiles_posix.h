#pragma once
// The command-line compiler's files, over POSIX descriptors. Failures throw
// std::runtime_error with one line naming the file and the system's reason.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "compiler/SetupWriter.h"

namespace kolvane {

// Owns a descriptor; closes it when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FileDescriptor();
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Which file a path or descriptor leads to, whatever its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A regular file opened for reading.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_.Get(); }
    uint64_t Size() const { return size_; }
    FileIdentity Identity() const { return identity_; }
    // Reads the whole file from its start.
    std::string ReadAll() const { return ReadAt(0, static_cast<size_t>(size_)); }
    // Reads up to `length` bytes from `offset` on: fewer where the file ends.
    std::string ReadAt(uint64_t offset, size_t length) const;
    // A path that opens this very file, made of ASCII only: the icon replacement takes its
    // paths as ANSI text, which would not carry every name this machine's file system holds.
    std::string ProcPath() const;

  private:
    std::string path_;
    FileDescriptor fd_;
    uint64_t size_ = 0;
    FileIdentity identity_;
};

// A project file read in order while the setup is written, a piece at a time into the
// writer's buffer. A file that turns out longer or shorter than when it was opened, because
// another program changes it meanwhile, fails the compile.
class PosixPayloadSource : public PayloadSource {
  public:
    explicit PosixPayloadSource(InputFile file) : file_(std::move(file)) {}
    const InputFile& File() const { return file_; }
    std::string_view Next(std::string& scratch) override;

  private:
    InputFile file_;
    uint64_t read_ = 0;
};

class PosixSetupFile : public SetupFile {
  public:
    using SetupFile::SetupFile;
    void Create(std::string_view bytes) override;
    std::string Reopen() override;
    void Append(const char* bytes, size_t length) override;
    void RewriteStart(std::string_view bytes) override;

  private:
    FileDescriptor fd_;
};

// Removes the temporary file of a ReplacingFile (ReplacingFile.h) that is not committed yet
// on SIGINT, SIGTERM and SIGHUP, before the process ends.
void RemovePendingFileOnSignals();

// Gives the file at `path` the permission bits of the file at `from`.
void KeepModeOf(const std::string& from, const std::string& path);

// The whole file, or throws.
std::string ReadFileBytes(const std::string& path);
// Creates or replaces the file with `bytes`, or throws.
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The identity of an existing file; nullopt when nothing is there.
std::optional<FileIdentity> IdentityOf(const std::string& path);
bool IsFolder(const std::string& path);
// Makes the folder `path` and every folder above it that is missing; throws when one cannot be
// made, or a file holds its name.
void MakeFolders(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace kolvane
