// Host implementation: POSIX descriptors and mmap.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "iconchanger/MappedFile.h"
#include "package/Utf8.h"

namespace kolvane::iconchanger {

namespace {

// Thread-local, so each thread keeps its own code, as the header's last-error contract requires;
// Fail and the error paths in this file write it, and LastErrorCode reads it.
thread_local uint32_t lastError = 0;

// The Win32 codes callers look for; anything else keeps its errno value.
uint32_t FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kErrorFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;  // ERROR_ACCESS_DENIED
        // flock with LOCK_NB fails this way when another descriptor already holds the lock, so a
        // second opener sees the same sharing violation that Windows reports for share mode 0.
        case EWOULDBLOCK:
            return 32;  // ERROR_SHARING_VIOLATION
        case ENOMEM:
            return 8;  // ERROR_NOT_ENOUGH_MEMORY
        default:
            // Codes not listed pass through unchanged: for example, EEXIST from CreateTemporary's
            // O_EXCL comes back as its raw errno value.
            return static_cast<uint32_t>(error);
    }
}

// Must run straight after the failing call, before anything else (such as close) can overwrite
// errno.
bool Fail() {
    lastError = FromErrno(errno);
    return false;
}

// A name that is no Unicode text names no file here.
std::string Utf8Path(const std::u16string& path) {
    // A path that does not convert becomes the empty string, and open on an empty path fails with
    // ENOENT, so the caller sees file not found.
    return Utf16ToUtf8(path).value_or(std::string());
}

int Descriptor(intptr_t file) {
    return static_cast<int>(file);
}

}  // namespace

uint32_t LastErrorCode() {
    return lastError;
}
void SetLastErrorCode(uint32_t code) {
    lastError = code;
}

bool MappedFile::OpenExisting(const std::u16string& path) {
    // Closing first lets one object be reused: any earlier view, descriptor and temporary file are
    // dropped before the new file is taken.
    Close();
    int fd = open(Utf8Path(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Fail();
    // Advisory, but it keeps our own processes out of a file that is being edited.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The flock error is recorded before close, which could otherwise replace errno.
        Fail();
        close(fd);
        return false;
    }
    file_ = fd;
    return true;
}

bool MappedFile::CreateTemporary(const std::string& path) {
    Close();
    // Never through, or over, whatever someone left at the name: a link included.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Fail();
    file_ = fd;
    // deletePath_ is set only after the exclusive create succeeded, so Close unlinks only a file
    // this object made.
    deletePath_ = path;
    return true;
}

uint64_t MappedFile::Size() const {
    struct stat info {};
    // A closed object or a failed fstat reports 0, which Map then rejects as an unmappable empty
    // file.
    if (fstat(Descriptor(file_), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool MappedFile::Map() {
    Unmap();
    const uint64_t size = Size();
    // The SIZE_MAX test keeps the size_t cast below exact on hosts with a 32-bit size_t.
    if (size == 0 || size > SIZE_MAX) {
        lastError = 1006;  // ERROR_FILE_INVALID: an empty file cannot be mapped
        return false;
    }
    // MAP_SHARED makes stores through View() reach the file, so pwrite, pread and the view all see
    // the same bytes.
    void* view = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                      Descriptor(file_), 0);
    if (view == MAP_FAILED) return Fail();
    view_ = static_cast<uint8_t*>(view);
    viewSize_ = size;
    return true;
}

void MappedFile::Unmap() {
    // munmap needs the length, which is why viewSize_ is kept. Resetting both fields makes a
    // second Unmap do nothing.
    if (view_) munmap(view_, static_cast<size_t>(viewSize_));
    view_ = nullptr;
    viewSize_ = 0;
}

bool MappedFile::SetSize(uint64_t size) {
    // ftruncate extends with zero bytes or cuts the file at `size`.
    if (ftruncate(Descriptor(file_), static_cast<off_t>(size)) != 0) return Fail();
    return true;
}

bool MappedFile::WriteAt(uint64_t offset, const void* bytes, uint64_t length) {
    const char* from = static_cast<const char*>(bytes);
    while (length > 0) {
        // pwrite may store fewer bytes than asked, so the loop advances pointer, offset and
        // remaining length by what was done.
        ssize_t done = pwrite(Descriptor(file_), from, length, static_cast<off_t>(offset));
        if (done <= 0) return Fail();
        from += done;
        offset += static_cast<uint64_t>(done);
        length -= static_cast<uint64_t>(done);
    }
    return true;
}

bool MappedFile::ReadAt(uint64_t offset, void* bytes, uint64_t length) const {
    char* to = static_cast<char*>(bytes);
    while (length > 0) {
        ssize_t done = pread(Descriptor(file_), to, length, static_cast<off_t>(offset));
        if (done < 0) return Fail();
        // A zero-byte pread means end of file was reached early. For example, with a 10-byte file,
        // ReadAt(8, buf, 4) gets 2 bytes, then 0, and fails with HANDLE_EOF just as ReadFile
        // would.
        if (done == 0) {
            lastError = 38;  // ERROR_HANDLE_EOF
            return false;
        }
        to += done;
        offset += static_cast<uint64_t>(done);
        length -= static_cast<uint64_t>(done);
    }
    return true;
}

void MappedFile::Close() {
    Unmap();
    if (file_ >= 0) close(Descriptor(file_));
    file_ = -1;
    // The name is unlinked only after the descriptor is closed. Clearing it stops a second Close,
    // or the destructor, from unlinking that name again.
    if (!deletePath_.empty()) unlink(deletePath_.c_str());
    deletePath_.clear();
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
    int fd = open(Utf8Path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail();
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    // Directories and devices are refused with EISDIR, which FromErrno passes through raw.
    if (ok && !S_ISREG(info.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    size_t done = 0;
    if (ok) {
        // The buffer is sized from fstat. If the file shrinks meanwhile, read returns 0 early and
        // ok turns false. If it grows, only the first st_size bytes are read.
        bytes.assign(static_cast<size_t>(info.st_size), '\0');
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = done == bytes.size();
    }
    if (!ok) Fail();
    close(fd);
    return ok;
}

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The trailing '/' lets callers append a bare file name.
    std::string folder = dir && *dir ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

uint32_t CurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

}  // namespace kolvane::iconchanger
