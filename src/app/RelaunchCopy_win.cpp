#include "app/RelaunchCopy_win.h"

#include <windows.h>

#include <cstring>

#include "installer/ProtectedFolder_win.h"
#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"

namespace kolvane {
namespace {

// Whether `handle` is the folder or the file itself (`folder` says which) and no link.
bool IsPlain(const FileHandle& handle, bool folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.Get(), &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    return ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// Readable by all, writable and deletable by none: the loader opens a program to read and
// execute it, which this share mode allows, and nothing can change it meanwhile.
FileHandle OpenHeld(const std::string& copy) {
    return FileHandle(OpenPath(copy, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN));
}

// Whether the plain file behind `file`, read from its start, is this program's image byte
// for byte.
bool HoldsSelfImage(const FileHandle& file) {
    LARGE_INTEGER size{};
    if (!IsPlain(file, false) || !GetFileSizeEx(file.Get(), &size) ||
        static_cast<uint64_t>(size.QuadPart) != SelfImage.Size())
        return false;
    std::string read;
    bool same = true;
    SelfImage.ForEachChunk([&](const char* bytes, size_t length) {
        if (!same) return;
        read.resize(length);
        DWORD got = 0;
        same = ReadFile(file.Get(), read.data(), static_cast<DWORD>(length), &got, nullptr) &&
               got == length && std::memcmp(read.data(), bytes, length) == 0;
    });
    return same;
}

// A new file only: whatever had the name before is gone, so nothing that a link or a
// second name leads to is written. A copy cut short does not stay.
void WriteNewCopy(const std::string& copy) {
    FileHandle file(OpenPath(copy, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) ThrowFileError("Cannot create file", copy);
    try {
        SelfImage.ForEachChunk([&](const char* bytes, size_t length) {
            WriteAll(file, {bytes, length}, copy);
        });
    } catch (...) {
        file = FileHandle(INVALID_HANDLE_VALUE);
        RemoveFile(copy);
        throw;
    }
}

}  // namespace

std::string RelaunchFolderAccess(const std::string& user) {
    return "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")";
}

HeldCopy HoldCopyOfSelf(const std::string& folder, const std::string& copy,
                        const FolderOwnerReader& ownerOf) {
    if (SelfImage.Empty()) LoadSelfImage();
    const bool made = MakeProtectedFolder(folder, RelaunchFolderAccess);
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS)
        ThrowFileError("Cannot create folder", folder);
    // Held without delete sharing, the folder cannot be renamed and a link put in its place.
    HeldCopy held{
        FileHandle(OpenPath(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT)),
        FileHandle(INVALID_HANDLE_VALUE)};
    if (!held.folder.Valid()) ThrowFileError("Cannot create folder", folder);
    // The path's attributes too: Wine opens what a link leads to even when asked for the
    // link itself, and only they show it.
    if (!IsPlain(held.folder, true) || (AttributesOf(folder) & FILE_ATTRIBUTE_REPARSE_POINT))
        throw PlatformError("Cannot create file \"" + copy + "\". \"" + folder +
                            "\" is a link or a file, not a folder.");
    // Whoever owns the folder may put another program in the copy's place.
    if (!made && FolderOwnerRefusal(folder, ownerOf(folder)))
        throw PlatformError(
            "Cannot create file \"" + copy + "\". The folder \"" + folder +
            "\" is owned neither by you nor by the administrators: another user could "
            "change the program in it.");
    held.file = OpenHeld(copy);
    if (held.file.Valid() && HoldsSelfImage(held.file)) return held;
    held.file = FileHandle(INVALID_HANDLE_VALUE);
    if (!RemoveFile(copy) && GetLastError() != ERROR_FILE_NOT_FOUND)
        ThrowFileError("Cannot create file", copy);
    WriteNewCopy(copy);
    held.file = OpenHeld(copy);
    if (!held.file.Valid()) ThrowFileError("Cannot create file", copy);
    // Another program may have put a file of its own in place between writing and holding.
    if (!HoldsSelfImage(held.file))
        throw PlatformError("Cannot create file \"" + copy + "\". Another program changed it.");
    return held;
}

}  // namespace kolvane
