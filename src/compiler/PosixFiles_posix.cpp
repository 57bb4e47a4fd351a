/*
 * Gives the compiler's file access on POSIX. Input files are opened once and read through their
 * descriptor, payload sources read them in pieces, and a setup file is created, reopened, appended
 * to and then rewritten at its start. The target folder is reached through a descriptor held open.
 * A file newly created there is recorded in the static pendingFolder and pendingName, so that the
 * handler installed by RemovePendingFileOnSignals can unlink it on SIGINT, SIGTERM or SIGHUP;
 * RenameOver and Remove clear that record. Failures throw std::runtime_error naming the path and
 * errno's text.
 */
#include "compiler/PosixFiles_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "compiler/ReplacingFile.h"

namespace kolvane {

namespace {

// errno is read when the exception is built, so callers reporting an error of their own set errno
// first.
[[noreturn]] void ThrowErrno(std::string_view what, std::string_view path) {
    throw std::runtime_error(std::string(what) + " \"" + std::string(path) +
                             "\": " + std::strerror(errno));
}

// Short writes continue from where they stopped, and EINTR is retried. A write of zero bytes
// counts as failure, so the loop cannot spin forever.
void WriteAll(int fd, const char* bytes, size_t length, const std::string& path) {
    while (length > 0) {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) ThrowErrno("cannot write", path);
        bytes += done;
        length -= static_cast<size_t>(done);
    }
}

// Returns 0 only at end of file, and retries after EINTR.
size_t ReadSome(int fd, char* into, size_t capacity, const std::string& path) {
    for (;;) {
        const ssize_t got = read(fd, into, capacity);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) ThrowErrno("cannot read", path);
    }
}

// "name" gives ".", "/name" gives "/", and "a/b/c" gives "a/b".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one file a signal handler may have to remove: its folder and its name.
std::atomic<int> pendingFolder{-1};
// A fixed array lets the handler read the name without allocating. CreateNew refuses any name that
// would not fit.
char pendingName[256];

// The handler uses only unlinkat and _exit. The exit status is 128 plus the signal, so SIGINT (2)
// exits with 130.
void RemovePendingAndEnd(int signal) {
    const int folder = pendingFolder.load();
    if (folder >= 0) unlinkat(folder, pendingName, 0);
    _exit(128 + signal);
}

// A folder opened once, so that its files stay the same however its path changes meanwhile;
// they are reached through it with paths in ASCII only (see InputFile::ProcPath).
class PosixTargetFolder : public TargetFolder {
  public:
    // path_ is declared before fd_, so it is already set when open runs in the initializer.
    explicit PosixTargetFolder(std::string path)
        : path_(std::move(path)), fd_(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.Get() < 0) ThrowErrno("cannot open the folder", path_);
    }

    // O_EXCL makes creation fail if the name exists, so an existing file is never taken over. The
    // new file is closed empty at once.
    void CreateNew(const std::string& name) override {
        if (name.size() >= sizeof pendingName) {
            errno = ENAMETOOLONG;
            ThrowErrno("cannot create", Readable(name));
        }
        const int fd =
            openat(fd_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) ThrowErrno("cannot create", Readable(name));
        close(fd);
        // The name is copied before the folder is published, so a handler that sees a folder of 0
        // or more also finds the whole name.
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        pendingFolder = fd_.Get();
    }

    void RenameOver(const std::string& from, const std::string& to) override {
        if (renameat(fd_.Get(), from.c_str(), fd_.Get(), to.c_str()) != 0)
            ThrowErrno("cannot write", Readable(to));
        // Once renamed, the pending name no longer exists, so there is nothing left for the
        // handler to remove.
        if (from == pendingName) pendingFolder = -1;
    }

    // With AT_SYMLINK_NOFOLLOW, a symbolic link does not count, even one that leads to a regular
    // file.
    bool HoldsFile(const std::string& name) const override {
        struct stat status {};
        return fstatat(fd_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode);
    }

    // The record is cleared whichever name is removed, and a failed unlink is ignored.
    void Remove(const std::string& name) noexcept override {
        pendingFolder = -1;
        unlinkat(fd_.Get(), name.c_str(), 0);
    }

    // A folder that cannot be listed gives an empty list rather than throwing. The list includes
    // "." and "..".
    std::vector<std::string> Names() const override {
        std::vector<std::string> names;
        // The listing reads through a descriptor of its own, which closedir closes.
        const int listed = openat(fd_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = listed >= 0 ? fdopendir(listed) : nullptr;
        if (!folder) {
            if (listed >= 0) close(listed);
            return names;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> closing(folder, closedir);
        while (const dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
        return names;
    }

    // The path goes through the held descriptor, so it keeps naming this folder even after the
    // folder's own path changes.
    std::string PathOf(const std::string& name) const override {
        return "/proc/self/fd/" + std::to_string(fd_.Get()) + "/" + name;
    }

  private:
    std::string Readable(const std::string& name) const { return path_ + "/" + name; }

    std::string path_;
    FileDescriptor fd_;
};

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
}

// Size and identity come from fstat on the open descriptor, so they describe the file actually
// read. Anything that is not a regular file is refused, with EISDIR for a folder and EINVAL
// otherwise.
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

// pread leaves the descriptor's offset untouched. The result is shorter than `length` when the
// file ends first.
std::string InputFile::ReadAt(uint64_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(fd_.Get(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowErrno("cannot read", path_);
        if (got == 0) break;  // the file ends, or shrank since it was opened
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::string InputFile::ProcPath() const {
    return "/proc/self/fd/" + std::to_string(fd_.Get());
}

// Each piece is checked against the size taken at opening, so a file that grows or shrinks throws.
// A 300 KiB file gives 256 KiB, then 44 KiB, then an empty view with `read_` equal to the size,
// which ends the source.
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
    // The file is reopened read-write and the descriptor kept for Append and RewriteStart. Reading
    // to the end leaves the offset there, so Append adds after the existing bytes.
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

// Seeking to 0 overwrites the first bytes without truncating the file. Because this closes the
// descriptor, it must be the last call.
void PosixSetupFile::RewriteStart(std::string_view bytes) {
    if (lseek(fd_.Get(), 0, SEEK_SET) != 0) ThrowErrno("cannot write", Path());
    WriteAll(fd_.Get(), bytes.data(), bytes.size(), Path());
    // Closing is where a full disk may show.
    if (close(fd_.Release()) != 0) ThrowErrno("cannot write", Path());
}

// Splits the target into its folder, opened now, and its bare name.
FolderOfTarget OpenFolderOf(const std::string& target) {
    return {std::make_unique<PosixTargetFolder>(FolderOf(target)), NameOf(target)};
}

unsigned long CurrentProcessNumber() {
    return static_cast<unsigned long>(getpid());
}

void RemovePendingFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Copies all permission bits, special bits included, from `from` to `path`.
void KeepModeOf(const std::string& from, const std::string& path) {
    struct stat info {};
    if (stat(from.c_str(), &info) != 0) ThrowErrno("cannot read", from);
    if (chmod(path.c_str(), info.st_mode & 07777) != 0) ThrowErrno("cannot write", path);
}

std::string ReadFileBytes(const std::string& path) {
    return InputFile(path).ReadAll();
}

// An existing file is truncated and written over.
void WriteFileBytes(const std::string& path, std::string_view bytes) {
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0) ThrowErrno("cannot create", path);
    WriteAll(fd.Get(), bytes.data(), bytes.size(), path);
    if (close(fd.Release()) != 0) ThrowErrno("cannot write", path);
}

// Follows symbolic links, so two paths to one file give equal identities. Returns nullopt when
// stat fails.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Searching from position 1 skips a leading root slash. "/a/b" makes "/a", then "/a/b"; "a//b"
// skips the "a/" prefix because it ends in a slash. An existing entry that is no folder is
// reported as ENOTDIR.
void MakeFolders(const std::string& path) {
    // Each folder from the top down, as "mkdir -p" makes them; "a//b" and a trailing "/" too.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && !folder.ends_with('/') && mkdir(folder.c_str(), 0777) != 0 &&
            !(errno == EEXIST && IsFolder(folder))) {
            if (errno == EEXIST) errno = ENOTDIR;
            ThrowErrno("cannot make the folder", folder);
        }
        if (end == std::string::npos) return;
    }
}

// Unlike HoldsFile, this follows symbolic links.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kolvane
