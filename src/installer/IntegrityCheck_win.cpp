#include "installer/IntegrityCheck_win.h"

#include <windows.h>

#include <vector>

namespace kolvane {

namespace {

constexpr DWORD kReadChunk = 4u << 20;

Integrity CheckFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Integrity::Damaged;
    ChecksumVerifier verifier;
    std::vector<char> buffer(kReadChunk);
    DWORD got = 0;
    bool readable = true;
    while ((readable = ReadFile(file, buffer.data(), kReadChunk, &got, nullptr) != FALSE) && got > 0)
        verifier.Add(buffer.data(), got);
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
