#pragma once
// Writing a setup executable: the program's own image, marked as a setup and given the
// project's icon, with the package behind it. The builder window and the command-line
// compiler both write through here, so that one project gives them the same bytes.
//
// The package, in its order: the sections handed in front (the pictures and the license),
// for each project file its name and its bytes, each prerequisite's version and
// redistributable, the script's name, the script, and the uninstaller's signature when
// there is one. When the files are packed, the names come first,
// then the packed files, then the files left out of them.
// The icon goes in while the file is only the program's image, so the package is written once
// and never moved; the checksum is completed over the package as it is written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// A project file, read while the setup is written. Callers open every file before writing
// anything, so that a file that cannot be read stops the compile first.
class PayloadSource {
  public:
    virtual ~PayloadSource() = default;
    // The next piece of the file, empty at its end, valid until the next call. A source that
    // reads into memory reads into `scratch`, which the writer keeps from file to file.
    // Throws when the file cannot be read.
    virtual std::string_view Next(std::string& scratch) = 0;
};

// The setup file on disk, through the platform's file services. Every call throws with a
// readable text when the file cannot be created, read or written.
class SetupFile {
  public:
    explicit SetupFile(std::string path) : path_(std::move(path)) {}
    virtual ~SetupFile() = default;

    // The path under which the icon step opens the file.
    const std::string& Path() const { return path_; }

    // Creates or replaces the file with `bytes`, and closes it.
    virtual void Create(std::string_view bytes) = 0;
    // Opens the file again and returns all it holds.
    virtual std::string Reopen() = 0;
    // Writes at the end of the reopened file.
    virtual void Append(const char* bytes, size_t length) = 0;
    // Writes `bytes` over the start of the reopened file, then closes it.
    virtual void RewriteStart(std::string_view bytes) = 0;

  private:
    std::string path_;
};

using ChunkSink = std::function<void(const char*, size_t)>;

struct ProjectFile {
    std::string path;  // as the script lists it; the file name part names it in the package
    PayloadSource* source;
};

// A prerequisite's redistributable, read and checked (compiler/BundledPrerequisite.h).
struct BundledPrerequisite {
    std::string_view kind;  // as the script names it
    std::string version;    // its file version, "14.40.33810.0"
    std::string bytes;
};

// Told the bytes of project files written so far, after every piece.
using ProgressReport = std::function<void(uint64_t written)>;

struct SetupContents {
    // The program's own file without a package; its role marker may be any.
    std::string program;
    // Handed to the icon replacement as it is: an empty or missing file keeps the
    // program's icon, and the writer reports that.
    std::string iconFile;
    // The sections that stand in front of the project files, framed: the pictures and the
    // license, in the order they were appended.
    std::function<void(const ChunkSink&)> leadingSections;
    std::vector<ProjectFile> files;  // in list order: entry i goes into slot i
    // When set, the files travel compressed together (package/PackedPayload.h): it hands
    // their stream to the sink as it grows, and returns the size of each file in list order,
    // or kStoredPlain for a file it left out, which then follows the stream in its own section.
    std::function<std::vector<uint64_t>(const ChunkSink& sink, const ProgressReport& progress)>
        packFiles;
    std::vector<BundledPrerequisite> prerequisites;
    std::string projectName;
    std::string scriptText;
    // The certificate table of the uninstaller's signature, which the setup then carries
    // behind the script; empty for none.
    std::string uninstallerSignature;
};

// Writes the setup into `file`; true when the icon went in. Throws on a file error; the
// file may then hold part of the setup.
bool WriteSetup(SetupFile& file, SetupContents contents, const ProgressReport& progress = {});

}  // namespace kolvane
