#include "compiler/PosixFiles_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kolvane {

namespace {

[[noreturn]] void ThrowErrno(std::string_view what, std::string_view path) {
    throw std::runtime_error(std::string(what) + " \"" + std::string(path) +
                             "\": " + std::strerror(errno));
}

void WriteAll(int fd, const char* bytes, size_t length, const std::string& path) {
    while (length > 0) {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) ThrowErrno("cannot write", path);
        bytes += done;
        length -= static_cast<size_t>(done);
    }
}

size_t ReadSome(int fd, char* into, size_t capacity, const std::string& path) {
    for (;;) {
        const ssize_t got = read(fd, into, capacity);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) ThrowErrno("cannot read", path);
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside `name` that no other run of the tool takes at the same time.
std::string TemporaryName(const std::string& name) {
    std::string temporary(1, '.');
    return temporary.append(name).append(".").append(std::to_string(getpid())).append(".tmp");
}

// The one file a signal handler may have to remove: its folder and its name.
std::atomic<int> pendingFolder{-1};
char pendingName[256];

void RemovePendingAndEnd(int signal) {
    const int folder = pendingFolder.load();
    if (folder >= 0) unlinkat(folder, pendingName, 0);
    _exit(128 + signal);
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
}

InputFile::InputFile(const std::string& path)
    : path_(path), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_.Get() < 0) ThrowErrno("cannot open", path);
    struct stat info {};
    if (fstat(fd_.Get(), &info) != 0) ThrowErrno("cannot read", path);
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ThrowErrno("cannot read", path);
    }
    size_ = static_cast<uint64_t>(info.st_size);
    identity_ = {info.st_dev, info.st_ino};
}

std::string InputFile::ReadAll() const {
    std::string bytes(static_cast<size_t>(size_), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(fd_.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowErrno("cannot read", path_);
        if (got == 0) break;  // the file shrank since it was opened
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::string InputFile::ProcPath() const {
    return "/proc/self/fd/" + std::to_string(fd_.Get());
}

std::string_view PosixPayloadSource::Next(std::string& scratch) {
    // Small enough to stay in the processor's cache while it is summed and written again.
    constexpr size_t kPiece = size_t{256} << 10;
    scratch.resize(kPiece);
    const size_t got = ReadSome(file_.Descriptor(), scratch.data(), scratch.size(), file_.Path());
    read_ += got;
    if (read_ > file_.Size() || (got == 0 && read_ < file_.Size()))
        throw std::runtime_error("\"" + file_.Path() + "\" changed while it was read");
    return {scratch.data(), got};
}

void PosixSetupFile::Create(std::string_view bytes) {
    WriteFileBytes(Path(), bytes);
}

std::string PosixSetupFile::Reopen() {
    fd_ = FileDescriptor(open(Path().c_str(), O_RDWR | O_CLOEXEC));
    if (fd_.Get() < 0) ThrowErrno("cannot open", Path());
    std::string bytes;
    char chunk[1 << 16];
    while (const size_t got = ReadSome(fd_.Get(), chunk, sizeof chunk, Path()))
        bytes.append(chunk, got);
    return bytes;
}

void PosixSetupFile::Append(const char* bytes, size_t length) {
    WriteAll(fd_.Get(), bytes, length, Path());
}

void PosixSetupFile::RewriteStart(std::string_view bytes) {
    if (lseek(fd_.Get(), 0, SEEK_SET) != 0) ThrowErrno("cannot write", Path());
    WriteAll(fd_.Get(), bytes.data(), bytes.size(), Path());
    // Closing is where a full disk may show.
    if (close(fd_.Release()) != 0) ThrowErrno("cannot write", Path());
}

ReplacingFile::ReplacingFile(const std::string& target)
    : target_(target),
      name_(TemporaryName(NameOf(target))),
      folder_(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_.Get() < 0) ThrowErrno("cannot open the folder", FolderOf(target));
    if (name_.size() >= sizeof pendingName) name_ = TemporaryName("kolvane-compile");
    const int fd =
        openat(folder_.Get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) ThrowErrno("cannot create", FolderOf(target) + "/" + name_);
    close(fd);
    std::memcpy(pendingName, name_.c_str(), name_.size() + 1);
    pendingFolder = folder_.Get();
}

ReplacingFile::~ReplacingFile() {
    pendingFolder = -1;
    if (!committed_) unlinkat(folder_.Get(), name_.c_str(), 0);
}

std::string ReplacingFile::Path() const {
    return "/proc/self/fd/" + std::to_string(folder_.Get()) + "/" + name_;
}

void ReplacingFile::KeepModeOf(const std::string& path) const {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) ThrowErrno("cannot read", path);
    if (fchmodat(folder_.Get(), name_.c_str(), info.st_mode & 07777, 0) != 0)
        ThrowErrno("cannot write", Path());
}

void ReplacingFile::Commit() {
    if (renameat(folder_.Get(), name_.c_str(), folder_.Get(), NameOf(target_).c_str()) != 0)
        ThrowErrno("cannot write", target_);
    pendingFolder = -1;
    committed_ = true;
}

void ReplacingFile::RemoveOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

std::string ReadFileBytes(const std::string& path) {
    return InputFile(path).ReadAll();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0) ThrowErrno("cannot create", path);
    WriteAll(fd.Get(), bytes.data(), bytes.size(), path);
    if (close(fd.Release()) != 0) ThrowErrno("cannot write", path);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kolvane
