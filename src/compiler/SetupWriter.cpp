#include "compiler/SetupWriter.h"

#include <algorithm>

#include "iconchanger/IconChangerUnit.h"
#include "package/CertificateTable.h"
#include "package/Markers.h"
#include "package/PackedPayload.h"
#include "package/PeChecksum.h"
#include "package/Role.h"
#include "script/PackageLayout.h"
#include "script/PathParts.h"

namespace kolvane {

namespace {

namespace sections = package_sections;

constexpr char kMainIcon[] = "MAINICON";
// Pieces of a project file are summed and written in slices small enough to stay in the
// processor's cache between the two.
constexpr size_t kSlice = size_t{256} << 10;
// Smaller pieces (markers, names, small files) are gathered up to this size and written
// together: a write for each, six a file, took twice as long for 2,000 small files.
constexpr size_t kGathered = size_t{64} << 10;
static_assert(kGathered < kSlice);

// Appends to the reopened setup and completes its checksum over what it appends.
class PackageAppender {
  public:
    explicit PackageAppender(SetupFile& file)
        : file_(file), head_(file.Reopen()), length_(head_.size()) {}

    void Append(const char* bytes, size_t length) {
        // Summed first: a source that cannot deliver its bytes fails here, before the write.
        tailSum_ += WordSum(reinterpret_cast<const uint8_t*>(bytes), length_, length);
        length_ += length;
        if (gathered_.size() + length > kGathered) WriteGathered();
        if (length >= kGathered)
            file_.Append(bytes, length);
        else
            gathered_.append(bytes, length);
    }
    void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }

    void AppendSection(std::string_view name, std::string_view payload) {
        Append(SectionStartMarker(name));
        Append(payload);
        Append(SectionEndMarker(name));
    }

    // A section whose payload `produce` hands over piece by piece.
    template <typename Producer>
    void AppendProducedSection(std::string_view name, Producer&& produce) {
        Append(SectionStartMarker(name));
        produce([this](const char* bytes, size_t length) {
            for (size_t at = 0; at < length; at += kSlice)
                Append(bytes + at, std::min(kSlice, length - at));
        });
        Append(SectionEndMarker(name));
    }

    void AppendFileSection(std::string_view name, PayloadSource& source, uint64_t& written,
                           const ProgressReport& progress) {
        AppendProducedSection(name, [&](const auto& sink) {
            for (std::string_view piece = source.Next(scratch_); !piece.empty();
                 piece = source.Next(scratch_)) {
                sink(piece.data(), piece.size());
                written += piece.size();
                if (progress) progress(written);
            }
        });
    }

    // The checksum now covers the whole file.
    void Finish() {
        WriteGathered();
        StoreChecksum(reinterpret_cast<uint8_t*>(head_.data()), head_.size(), length_, tailSum_);
        file_.RewriteStart(head_);
    }

  private:
    void WriteGathered() {
        if (gathered_.empty()) return;
        file_.Append(gathered_.data(), gathered_.size());
        gathered_.clear();
    }

    SetupFile& file_;
    std::string gathered_;
    std::string head_;
    uint64_t length_;
    uint64_t tailSum_ = 0;
    std::string scratch_;
};

}  // namespace

bool WriteSetup(SetupFile& file, SetupContents contents, const ProgressReport& progress) {
    // A signature of the program cannot hold for a setup made of it: it is plainly unsigned.
    PackageImage program(std::move(contents.program));
    DropCertificateTable(program);
    contents.program = program.ToString();
    contents.program.at(kRoleMarkerOffset) = static_cast<char>(kInstallerMarker);
    file.Create(contents.program);
    contents.program = {};
    const bool iconChanged =
        iconchanger::ChangeIconGroup(file.Path(), kMainIcon, contents.iconFile);

    PackageAppender package(file);
    if (contents.leadingSections)
        contents.leadingSections(
            [&](const char* bytes, size_t length) { package.Append(bytes, length); });
    uint64_t written = 0;
    for (size_t slot = 0; slot < contents.files.size(); ++slot) {
        const ProjectFile& entry = contents.files[slot];
        const int number = static_cast<int>(slot);
        package.AppendSection(sections::SlotSection(sections::kFileName, number),
                              FileNamePart(entry.path));
        if (!contents.packFiles)
            package.AppendFileSection(sections::SlotSection(sections::kFile, number),
                                      *entry.source, written, progress);
    }
    if (contents.packFiles) {
        std::vector<uint64_t> sizes;
        package.AppendProducedSection(sections::kPackedFiles, [&](const ChunkSink& sink) {
            sizes = contents.packFiles(sink, progress);
        });
        for (uint64_t size : sizes)
            if (size != kStoredPlain) written += size;
        for (size_t slot = 0; slot < contents.files.size(); ++slot)
            if (sizes.at(slot) == kStoredPlain)
                package.AppendFileSection(
                    sections::SlotSection(sections::kFile, static_cast<int>(slot)),
                    *contents.files[slot].source, written, progress);
        package.AppendSection(sections::kPackedSizes, PackedSizesPayload(sizes));
    }
    // In front of the script, which a setup looks for near its end.
    for (const BundledPrerequisite& prerequisite : contents.prerequisites) {
        package.AppendSection(sections::PrerequisiteVersionSection(prerequisite.kind),
                              prerequisite.version);
        package.AppendSection(sections::PrerequisiteSection(prerequisite.kind), prerequisite.bytes);
    }
    package.AppendSection(sections::kScriptFileName, contents.projectName + ".txt");
    package.AppendSection(sections::kScriptFile, contents.scriptText);
    if (!contents.uninstallerSignature.empty())
        package.AppendSection(sections::kUninstallerSignature, contents.uninstallerSignature);
    package.Finish();
    return iconChanged;
}

}  // namespace kolvane
