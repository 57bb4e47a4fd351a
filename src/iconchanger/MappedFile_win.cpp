// Windows implementation: kernel32 files and file mappings, the system's ANSI code page.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "iconchanger/MappedFile.h"
#include "package/WideFiles_win.h"

namespace kolvane::iconchanger {

namespace {

// file_ holds the HANDLE as an integer. INVALID_HANDLE_VALUE is -1 as an integer, so it matches
// the closed marker that Close tests.
HANDLE Handle(intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

bool SeekTo(HANDLE file, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // SetSize, WriteAt and ReadAt all move the handle's one file pointer here and then act at that
    // pointer.
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

uint32_t LastErrorCode() {
    return GetLastError();
}
void SetLastErrorCode(uint32_t code) {
    SetLastError(code);
}

bool MappedFile::OpenExisting(const std::u16string& path) {
    Close();
    // Share mode 0 denies every other open while this handle lives. On failure CreateFileW has
    // already set the last error, so the code returns false at once.
    HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    file_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool MappedFile::CreateTemporary(const std::string& path) {
    Close();
    // Never through, or over, whatever someone left at the name: a link included.
    HANDLE file = OpenPath(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return false;
    file_ = reinterpret_cast<intptr_t>(file);
    // deletePath_ is recorded only after CREATE_NEW succeeded, so Close removes only a file this
    // object created.
    deletePath_ = path;
    return true;
}

uint64_t MappedFile::Size() const {
    LARGE_INTEGER size;
    // Returns 0 on failure, which Map reports as ERROR_FILE_INVALID.
    if (!GetFileSizeEx(Handle(file_), &size)) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

bool MappedFile::Map() {
    Unmap();
    const uint64_t size = Size();
    if (size == 0 || size > SIZE_MAX) {
        SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
        return false;
    }
    // A maximum size of 0,0 maps the file at its current length. The mapping handle must outlive
    // the view, so it is kept in mapping_.
    HANDLE mapping = CreateFileMappingW(Handle(file_), nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!mapping) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        // CloseHandle can change the last error, so the MapViewOfFile error is saved and put back.
        DWORD error = GetLastError();
        CloseHandle(mapping);
        SetLastError(error);
        return false;
    }
    mapping_ = mapping;
    view_ = static_cast<uint8_t*>(view);
    viewSize_ = size;
    return true;
}

void MappedFile::Unmap() {
    // The view is unmapped before its mapping object is closed, and both are cleared so a repeated
    // Unmap is harmless.
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
    viewSize_ = 0;
}

bool MappedFile::SetSize(uint64_t size) {
    // SetEndOfFile cuts or extends the file at the pointer that SeekTo just placed at `size`.
    return SeekTo(Handle(file_), size) && SetEndOfFile(Handle(file_));
}

bool MappedFile::WriteAt(uint64_t offset, const void* bytes, uint64_t length) {
    if (!SeekTo(Handle(file_), offset)) return false;
    const char* from = static_cast<const char*>(bytes);
    while (length > 0) {
        // WriteFile takes a DWORD count, so large lengths go in 1 GiB chunks; a 3.5 GiB write is
        // done as 1 + 1 + 1 + 0.5 GiB.
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD done = 0;
        // A call that reports success but wrote nothing would loop forever, so it counts as
        // failure.
        if (!WriteFile(Handle(file_), from, chunk, &done, nullptr) || done == 0) return false;
        from += done;
        // No offset arithmetic is needed: WriteFile itself advances the file pointer.
        length -= done;
    }
    return true;
}

bool MappedFile::ReadAt(uint64_t offset, void* bytes, uint64_t length) const {
    if (!SeekTo(Handle(file_), offset)) return false;
    char* to = static_cast<char*>(bytes);
    while (length > 0) {
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD done = 0;
        if (!ReadFile(Handle(file_), to, chunk, &done, nullptr)) return false;
        // ReadFile succeeding with zero bytes means end of file, which is reported as
        // ERROR_HANDLE_EOF.
        if (done == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        to += done;
        length -= done;
    }
    return true;
}

void MappedFile::Close() {
    Unmap();
    if (file_ != -1) CloseHandle(Handle(file_));
    file_ = -1;
    // Removal follows CloseHandle because the file was opened without delete sharing and cannot be
    // deleted while that handle is open.
    if (!deletePath_.empty()) RemoveFile(deletePath_);
    deletePath_.clear();
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
    // Read and write sharing let other processes keep using the file while it is read.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // The size must fit size_t before bytes.assign is sized from it.
    bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) < SIZE_MAX;
    size_t done = 0;
    if (ok) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        while (done < bytes.size()) {
            DWORD chunk = bytes.size() - done > 0x40000000
                              ? 0x40000000
                              : static_cast<DWORD>(bytes.size() - done);
            DWORD got = 0;
            if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0) break;
            done += got;
        }
        ok = done == bytes.size();
    }
    // The read's error is saved across CloseHandle so the caller sees why the read failed.
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

std::string TempFolder() { return TempFolderPath(); }

uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

}  // namespace kolvane::iconchanger
