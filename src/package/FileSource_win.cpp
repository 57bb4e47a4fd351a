// The program's file as a source: a handle read at explicit offsets. ReadFile into the
// caller's buffer keeps the process's memory bounded; a whole-file mapping would count
// every page it touched in the working set, and a 32-bit process could not map a
// multi-gigabyte file at all.
#include <windows.h>

#include "package/ByteSource.h"
#include "package/FileHandle_win.h"
#include "package/NearbyReads.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"

namespace kolvane {

namespace {

class FileSource : public ByteSource {
  public:
    FileSource(FileHandle file, uint64_t size, std::string path)
        : file_(std::move(file)), size_(size), path_(std::move(path)) {}

    uint64_t Size() const override { return size_; }

    void Read(uint64_t offset, char* to, size_t length) const override {
        constexpr size_t kMostPerCall = size_t{1} << 30;  // ReadFile counts in 32 bits
        while (length > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
            if (!ReadFile(file_.Get(), to, want, &got, &at))
                ThrowFileError("Cannot read file", path_);
            if (got == 0) {
                SetLastError(ERROR_HANDLE_EOF);
                ThrowFileError("Cannot read file", path_);
            }
            to += got;
            offset += got;
            length -= got;
        }
    }

  private:
    FileHandle file_;
    uint64_t size_;
    std::string path_;
};

}  // namespace

std::shared_ptr<const ByteSource> OpenFileSource(const std::string& path) {
    FileHandle file(OpenPath(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) ThrowFileError("Cannot open file", path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) ThrowFileError("Cannot read file", path);
    return std::make_shared<NearbyReads>(
        std::make_shared<FileSource>(std::move(file), static_cast<uint64_t>(size.QuadPart), path));
}

}  // namespace kolvane
