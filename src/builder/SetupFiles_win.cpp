#include "builder/SetupFiles_win.h"

#include "package/ExeMod.h"
#include "package/PlatformError_win.h"

namespace kolvane {

Win32PayloadSource::Win32PayloadSource(const std::string& path)
    : path_(path),
      file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (!file_.Valid()) ThrowFileError("Cannot open file", path);
}

std::string_view Win32PayloadSource::Next(std::string& scratch) {
    // Under Wine a read costs more the more room it is given, whatever it returns: 2,000 small
    // files read with 8 MiB of room each took 2.5 times as long as with 1 MiB.
    constexpr DWORD kChunk = 1u << 20;
    scratch.resize(kChunk);
    DWORD got = 0;
    if (!ReadFile(file_.Get(), scratch.data(), kChunk, &got, nullptr))
        ThrowFileError("Cannot read file", path_);
    return {scratch.data(), got};
}

void Win32SetupFile::Create(std::string_view bytes) {
    FileHandle file(CreateFileA(Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ThrowFileError("Cannot create file", Path());
    WriteAll(file, bytes, Path());
}

std::string Win32SetupFile::Reopen() {
    std::string bytes = LoadFileToString(Path());
    file_ = FileHandle(
        CreateFileA(Path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file_.Valid()) ThrowFileError("Cannot open file", Path());
    if (!SetFilePointerEx(file_.Get(), LARGE_INTEGER{}, nullptr, FILE_END))
        ThrowFileError("Cannot write file", Path());
    return bytes;
}

void Win32SetupFile::Append(const char* bytes, size_t length) {
    WriteAll(file_, {bytes, length}, Path());
}

void Win32SetupFile::RewriteStart(std::string_view bytes) {
    if (!SetFilePointerEx(file_.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        ThrowFileError("Cannot write file", Path());
    WriteAll(file_, bytes, Path());
    file_ = FileHandle(INVALID_HANDLE_VALUE);
}

}  // namespace kolvane
