// The host's file source: a descriptor read with pread. Nothing keeps writers out here;
// the host build serves tests and tools, not running setups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "package/ByteSource.h"

namespace kolvane {

namespace {

class FileSource : public ByteSource {
  public:
    FileSource(int descriptor, uint64_t size, std::string path)
        : descriptor_(descriptor), size_(size), path_(std::move(path)) {}
    ~FileSource() override { close(descriptor_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t Size() const override { return size_; }

    void Read(uint64_t offset, char* to, size_t length) const override {
        while (length > 0) {
            const ssize_t got = pread(descriptor_, to, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            // A file that shrank since it was opened ends early: that is an error too.
            if (got <= 0)
                throw std::system_error(got < 0 ? errno : EIO, std::generic_category(),
                                        "Cannot read file \"" + path_ + "\"");
            to += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<size_t>(got);
        }
    }

  private:
    int descriptor_;
    uint64_t size_;
    std::string path_;
};

}  // namespace

std::shared_ptr<const ByteSource> OpenFileSource(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0) {
        const int error = errno;
        if (descriptor >= 0) close(descriptor);
        throw std::system_error(error, std::generic_category(),
                                "Cannot open file \"" + path + "\"");
    }
    return std::make_shared<FileSource>(descriptor, static_cast<uint64_t>(info.st_size), path);
}

}  // namespace kolvane
