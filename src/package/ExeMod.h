#pragma once
// The package store of the running program: its own executable file (`SelfImage`), the
// sections appended to it, and the small file utilities around it. SelfImage refers to
// the file, kept open for reading, and holds in memory only what was changed or added;
// writers are kept out of the file meanwhile.
//
// File operations throw PlatformError with the system's text when a file cannot be
// opened, created or written. The current directory is part of the contract of the
// two writers: after WriteStringToFile it is the executable's folder, after
// WriteStringToFileInFolder the target folder; later steps read it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "package/FileHandle_win.h"
#include "package/PackageImage.h"
#include "package/PackedPayload.h"
#include "package/PlatformError_win.h"
#include "package/Sections.h"

namespace kolvane {

extern PackageImage SelfImage;

class DamagedPayloadError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

std::string ExecutablePath();
std::string ExecutableFolder();  // with its trailing backslash
std::string CurrentFolder();     // as the system reports it: no trailing backslash but at a drive root
std::string TemporaryFolder();   // with its trailing backslash
std::string SystemFolder();      // the system's own programs and libraries, no trailing backslash
std::string ProcessCommandLine();  // as the system reports it: the program, then its arguments

void LoadSelfImage();
bool ExtractSection(std::string_view name, std::string& data);
// The size of the payload that ExtractSection would return, without reading it; nothing
// when the section is missing.
std::optional<uint64_t> SectionSize(std::string_view name);
// Both write the payload as ExtractSection would return it, streamed from SelfImage in
// bounded chunks; a missing or empty payload writes nothing. The file is created or
// replaced beside the program, or in `folder` (made with every missing parent), which
// then is the current directory.
void ExtractSectionToFile(std::string_view name, const std::string& fileName);
void ExtractSectionToFolder(std::string_view name, const std::string& fileName,
                            const std::string& folder);
// Files written whole: the bytes go to a new file that `create` makes for `target` (for
// StageString, CreateBeside), and its path is given back once every byte is there; nothing
// is renamed, and `target` is not touched unless `create` made the new file under that name.
// A file that cannot be written whole is deleted again, and the error names `target`. The
// folder must exist.
struct NewFile {
    FileHandle file;
    std::string path;
};
// Makes the new, empty file for `target`; throws PlatformError naming `target` when it
// cannot.
using CreateNewFile = std::function<NewFile(const std::string& target)>;
// A new file beside `target`, named by SideName ("tmp"), under the first number from the
// process id on that no file holds.
NewFile CreateBeside(const std::string& target);
// The payload of the packaged file section `name`: an empty payload gives an empty file,
// a missing section nothing (and an empty path).
// A payload cut short throws DamagedPayloadError: trying again cannot help.
std::string StageFileSection(std::string_view name, const std::string& target,
                             const CreateNewFile& create);
std::string StageString(const std::string& data, const std::string& target);
// The packed files (PackedPayload.h) in the sections `stream` and `sizes`; nothing when
// there are none. Throws DamagedPayload when they cannot be read at all.
std::optional<PackedFiles> FindPackedFiles(std::string_view stream, std::string_view sizes);
// The same as StageFileSection for the slot of the packed files, written as the bytes it
// stands for; a stream that proves damaged throws DamagedPayloadError, and nothing of the
// file stays.
std::string StagePackedFile(PackedFiles& files, size_t slot, const std::string& target,
                            const CreateNewFile& create);
void AppendSectionFromString(std::string_view name, std::string payload);
// Returns the size of the payload appended: the file's bytes as read.
uint64_t AppendSectionFromFile(std::string_view name, const std::string& fileName);
void SaveSelfImage(const std::string& fileName);
// Saves only the first `length` bytes, such as the program's image without its package.
void SaveSelfImage(const std::string& fileName, uint64_t length);

void WriteStringToFile(const std::string& data, const std::string& fileName);
// `folder` is created with every missing parent; it must end with a backslash, as the
// file name is joined to it as it is.
void WriteStringToFileInFolder(const std::string& data, const std::string& fileName,
                               const std::string& folder);
std::string LoadFileToString(const std::string& fileName);
// True when `path` names a file (not a folder) that exists.
bool FileExists(const std::string& path);

// Waits at least `milliseconds`, handling every window message that arrives meanwhile.
void Delay(uint32_t milliseconds);

// The drive letter of the Windows folder; 'C' when the system does not tell it.
char WindowsDrive();

}  // namespace kolvane
