#include "builder/SetupFiles_win.h"

#include <memory>
#include <vector>

#include "compiler/ReplacingFile.h"
#include "package/ExeMod.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"

namespace kolvane {

namespace {

// A folder named by the text in front of a file name: it may be empty (the current folder),
// relative, or only a drive ("C:").
class Win32TargetFolder : public TargetFolder {
  public:
    explicit Win32TargetFolder(std::string prefix) : prefix_(std::move(prefix)) {}

    void CreateNew(const std::string& name) override {
        FileHandle file(OpenPath(PathOf(name), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (!file.Valid()) ThrowFileError("Cannot create file", PathOf(name));
    }

    void RenameOver(const std::string& from, const std::string& to) override {
        if (!MovePath(PathOf(from), PathOf(to), MOVEFILE_REPLACE_EXISTING))
            ThrowFileError("Cannot create file", PathOf(to));
    }

    bool HoldsFile(const std::string& name) const override {
        const DWORD attributes = AttributesOf(PathOf(name));
        return attributes != INVALID_FILE_ATTRIBUTES &&
               !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    }

    void Remove(const std::string& name) noexcept override { RemoveFile(PathOf(name)); }

    std::vector<std::string> Names() const override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(WidePath(PathOf("*")).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            // A name that is no Unicode text matches no name of ours.
            if (std::optional<std::string> name = TryNarrow(found.cFileName))
                names.push_back(std::move(*name));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    std::string PathOf(const std::string& name) const override { return prefix_ + name; }

  private:
    std::string prefix_;
};

}  // namespace

FolderOfTarget OpenFolderOf(const std::string& target) {
    const size_t cut = target.find_last_of("\\/:") + 1;  // 0 when there is no folder part
    return {std::make_unique<Win32TargetFolder>(target.substr(0, cut)), target.substr(cut)};
}

unsigned long CurrentProcessNumber() {
    return GetCurrentProcessId();
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    // Asking for no access: open handles of others, whatever they share, do not stand in
    // the way.
    FileHandle file(OpenPath(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.Valid()) return std::nullopt;
    return IdentityOf(file);
}

std::optional<FileIdentity> IdentityOf(const FileHandle& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

Win32PayloadSource::Win32PayloadSource(const std::string& path)
    : path_(path),
      file_(OpenPath(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN)) {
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
    FileHandle file(OpenPath(Path(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) ThrowFileError("Cannot create file", Path());
    WriteAll(file, bytes, Path());
}

std::string Win32SetupFile::Reopen() {
    std::string bytes = LoadFileToString(Path());
    file_ = FileHandle(OpenPath(Path(), GENERIC_WRITE, 0, OPEN_EXISTING, 0));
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
