#include "installer/IntegrityCheck_win.h"

#include <windows.h>

#include <memory>

#include "package/PackageImage.h"
#include "package/WideFiles_win.h"

namespace kolvane {

namespace {

// Pages of the buffer count in the working set only once a read fills them, so it is not
// cleared first; the size is the one every pass over the program's file uses.
constexpr DWORD kReadChunk = PackageImage::kReadChunk;

Integrity CheckFile(const std::string& path) {
    HANDLE file = OpenPath(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) return Integrity::Damaged;
    ChecksumVerifier verifier;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
    DWORD got = 0;
    bool readable = true;
    while ((readable = ReadFile(file, buffer.get(), kReadChunk, &got, nullptr) != FALSE) && got > 0)
        verifier.Add(buffer.get(), got);
    CloseHandle(file);
    return readable ? verifier.Result() : Integrity::Damaged;
}

}  // namespace

IntegrityCheck::~IntegrityCheck() {
    if (worker_.joinable()) worker_.join();
}

void IntegrityCheck::Start(const std::string& path) {
    worker_ = std::thread([this, path] { result_ = CheckFile(path); });
}

Integrity IntegrityCheck::Result() {
    if (worker_.joinable()) worker_.join();
    return result_;
}

}  // namespace kolvane
