#include "package/ExeMod.h"

#include <windows.h>

#include <algorithm>

#include "package/ByteSource.h"
#include "package/FileHandle_win.h"
#include "package/Markers.h"
#include "package/PackedPayload.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PathParts.h"
#include "ui/Application_win.h"

namespace kolvane {

PackageImage SelfImage;

namespace {

// Large reads go in pieces: ReadFile counts in 32 bits.
constexpr DWORD kTransferChunk = 64u << 20;

}  // namespace

std::string LoadFileToString(const std::string& fileName) {
    FileHandle file(OpenPath(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.Valid()) ThrowFileError("Cannot open file", fileName);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) ThrowFileError("Cannot read file", fileName);
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(kTransferChunk, data.size() - done));
        if (!ReadFile(file.Get(), data.data() + done, want, &got, nullptr))
            ThrowFileError("Cannot read file", fileName);
        if (got == 0) break;  // the file shrank since its size was asked
        done += got;
    }
    data.resize(done);
    return data;
}

namespace {

bool IsCurrentFolder(const std::string& folder) {
    std::string path = FullPathOf(folder);
    if (path.empty()) return false;
    if (path.size() > 3 && path.back() == '\\') path.pop_back();  // a drive's root keeps it
    return path == CurrentFolder();
}

// A setup writes each of its files in the folder that the first one made current: asking the
// system each time cost 0.1 s for 2,000 files under Wine.
void ChangeDirectory(const std::string& folder) {
    if (IsCurrentFolder(folder)) return;
    if (!ChangeCurrentFolder(folder)) ThrowFileError("Cannot change to folder", folder);
}

// Creates or replaces `fileName` with what `produce` hands to the writer it is given.
template <typename Producer>
void WriteFileFrom(const std::string& fileName, Producer&& produce) {
    FileHandle file(OpenPath(fileName, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) ThrowFileError("Cannot create file", fileName);
    produce([&](const char* bytes, size_t length) { WriteAll(file, {bytes, length}, fileName); });
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolderWithParents(std::string folder) {
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    if (folder.empty() || IsFolder(folder)) return;
    // Each prefix up to a backslash is a parent; drive roots and shares just exist.
    for (size_t slash = folder.find('\\'); slash != std::string::npos;
         slash = folder.find('\\', slash + 1))
        if (slash > 0 && folder[slash - 1] != ':' && folder[slash - 1] != '\\')
            MakeFolder(folder.substr(0, slash));
    if (!MakeFolder(folder) && !IsFolder(folder))
        ThrowFileError("Cannot create folder", folder);
}

// The two writers of the contract: the executable's folder, or `folder` made with its
// parents, becomes the current directory, then the file is written.
template <typename Producer>
void WriteBesideProgram(const std::string& fileName, Producer&& produce) {
    ChangeDirectory(ExecutableFolder());
    WriteFileFrom(fileName, produce);
}

template <typename Producer>
void WriteInFolder(const std::string& fileName, const std::string& folder, Producer&& produce) {
    CreateFolderWithParents(folder);
    ChangeDirectory(folder);
    WriteFileFrom(folder + fileName, produce);
}

// Writes what `produce` hands over to the new file `create` makes for `target`; see
// StageString.
template <typename Producer>
std::string WriteWhole(const std::string& target, const CreateNewFile& create, Producer&& produce) {
    NewFile staged = create(target);
    try {
        produce([&](const char* bytes, size_t length) {
            WriteAll(staged.file, {bytes, length}, target);
        });
    } catch (...) {
        staged.file = FileHandle(INVALID_HANDLE_VALUE);
        RemoveFile(staged.path);
        throw;
    }
    return staged.path;
}

auto BytesOf(const std::string& data) {
    return [&data](auto write) { write(data.data(), data.size()); };
}

// Bytes of the image go to the file in bounded chunks, never whole in memory.
auto ImageBytes(uint64_t from, uint64_t count) {
    return [from, count](auto write) { SelfImage.ForEachChunk(write, from, count); };
}

void EnsureSelfImage() {
    if (SelfImage.Empty()) LoadSelfImage();
}

// Where the payload of `name` lies, when it holds anything to write.
std::optional<SectionPayload> PayloadToWrite(std::string_view name) {
    EnsureSelfImage();
    std::optional<SectionPayload> payload = FindSection(SelfImage, name);
    if (payload && payload->length == 0) return std::nullopt;
    return payload;
}

}  // namespace

NewFile CreateBeside(const std::string& target) {
    const size_t nameStart = target.find_last_of("\\:") + 1;  // 0 when there is neither
    const std::string_view name = std::string_view(target).substr(nameStart);
    for (uint64_t number = GetCurrentProcessId();; ++number) {
        std::string staged = target.substr(0, nameStart) + SideName(name, number, "tmp");
        // A link left at the side name, dangling or not, is never followed.
        FileHandle file(OpenPath(staged, GENERIC_WRITE, 0, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
        if (file.Valid()) return {std::move(file), std::move(staged)};
        if (GetLastError() != ERROR_FILE_EXISTS) ThrowFileError("Cannot create file", target);
    }
}

std::string ExecutablePath() { return ModulePath(); }

std::string ExecutableFolder() {
    const std::string path = ExecutablePath();
    return path.substr(0, path.find_last_of("\\:") + 1);
}

std::string CurrentFolder() { return CurrentFolderPath(); }

std::string TemporaryFolder() { return TempFolderPath(); }

std::string ProcessCommandLine() { return Narrow(GetCommandLineW()); }

std::string SystemFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? Narrow({path, length}) : std::string();
}

// The image refers to the file instead of holding it: a start costs a scan for markers,
// and memory stays bounded however large the package.
void LoadSelfImage() {
    SelfImage.Assign(OpenFileSource(ExecutablePath()));
}

bool ExtractSection(std::string_view name, std::string& data) {
    EnsureSelfImage();
    return ExtractSection(SelfImage, name, data);
}

std::optional<uint64_t> SectionSize(std::string_view name) {
    EnsureSelfImage();
    const std::optional<SectionPayload> payload = FindSection(SelfImage, name);
    if (!payload) return std::nullopt;
    return payload->length;
}

void ExtractSectionToFile(std::string_view name, const std::string& fileName) {
    if (const std::optional<SectionPayload> payload = PayloadToWrite(name))
        WriteBesideProgram(fileName, ImageBytes(payload->position, payload->length));
}

void ExtractSectionToFolder(std::string_view name, const std::string& fileName,
                            const std::string& folder) {
    if (const std::optional<SectionPayload> payload = PayloadToWrite(name))
        WriteInFolder(fileName, folder, ImageBytes(payload->position, payload->length));
}

namespace {

[[noreturn]] void ThrowDamagedFile(const std::string& target) {
    throw DamagedPayloadError("Cannot create file \"" + target + "\". The setup holds it damaged.");
}

}  // namespace

std::string StageFileSection(std::string_view name, const std::string& target,
                             const CreateNewFile& create) {
    EnsureSelfImage();
    const std::optional<SectionPayload> payload = FindSection(SelfImage, name);
    if (!payload) return {};
    // Without its end the payload is lost; an empty file would pass for it.
    if (!SelfImage.FindFirst(MarkerKind::End, SectionEndMarker(name).substr(EndPrefix().size())))
        ThrowDamagedFile(target);
    return WriteWhole(target, create, ImageBytes(payload->position, payload->length));
}

std::string StageString(const std::string& data, const std::string& target) {
    return WriteWhole(target, CreateBeside, BytesOf(data));
}

std::optional<PackedFiles> FindPackedFiles(std::string_view stream, std::string_view sizes) {
    EnsureSelfImage();
    return PackedFiles::Find(SelfImage, stream, sizes);
}

std::string StagePackedFile(PackedFiles& files, size_t slot, const std::string& target,
                            const CreateNewFile& create) {
    try {
        return WriteWhole(target, create, [&](auto write) { files.Unpack(slot, write); });
    } catch (const DamagedPayload&) {
        ThrowDamagedFile(target);
    }
}

void AppendSectionFromString(std::string_view name, std::string payload) {
    if (name.empty()) return;
    EnsureSelfImage();
    AppendSection(name, std::move(payload), SelfImage);
}

uint64_t AppendSectionFromFile(std::string_view name, const std::string& fileName) {
    if (name.empty()) return 0;
    std::string payload = LoadFileToString(fileName);
    const uint64_t size = payload.size();
    EnsureSelfImage();
    AppendSection(name, std::move(payload), SelfImage);
    return size;
}

void SaveSelfImage(const std::string& fileName) {
    SaveSelfImage(fileName, UINT64_MAX);
}

void SaveSelfImage(const std::string& fileName, uint64_t length) {
    EnsureSelfImage();
    if (SelfImage.Empty()) return;
    WriteBesideProgram(fileName, ImageBytes(0, length));
}

void WriteStringToFile(const std::string& data, const std::string& fileName) {
    if (data.empty()) return;
    WriteBesideProgram(fileName, BytesOf(data));
}

void WriteStringToFileInFolder(const std::string& data, const std::string& fileName,
                               const std::string& folder) {
    if (data.empty()) return;
    WriteInFolder(fileName, folder, BytesOf(data));
}

bool FileExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Delay(uint32_t milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        App().ProcessMessages();
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        // Once termination is requested the quit message stays queued for the message loop,
        // and it would end every wait at once: posted messages then wait for the deadline.
        const DWORD wakeOn = App().Terminated() ? QS_ALLINPUT & ~QS_POSTMESSAGE : QS_ALLINPUT;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), wakeOn);
    }
}

char WindowsDrive() {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH && buffer[0] < 0x80 ? static_cast<char>(buffer[0]) : 'C';
}

}  // namespace kolvane
