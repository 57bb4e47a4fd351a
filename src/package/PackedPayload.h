#pragma once
// Packed files: the project files of a setup compressed together, in slot order, as one frame
// of the compression library (which records the stream's size and a checksum of its bytes),
// beside the size of each file. A setup reads them through here; the command-line compiler
// writes them (compiler/PayloadPacker.h).
//
// One stream instead of one frame per file: the files of a product repeat each other, and a
// stream finds the repeats across files, within its window. A file that does not shrink
// (already compressed) stays out of the stream and travels plain, in its own section as in a
// setup without packed files: a setup copies it instead of running it through the decoder.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package/PackageImage.h"
#include "package/Sections.h"

namespace kolvane {

// The largest window the stream may ask for, 64 MiB: a setup that decodes holds at most this
// much of the stream beside its own memory, whatever the files' sizes.
inline constexpr int kPackedWindowLog = 26;

// Packed files that are not one whole, intact frame within the window above, or whose sizes
// do not add up to the stream.
class DamagedPayload : public std::runtime_error {
  public:
    DamagedPayload() : std::runtime_error("packed payload damaged") {}
};

// The size that marks a file left out of the stream, travelling plain.
inline constexpr uint64_t kStoredPlain = UINT64_MAX;

// The sizes section's payload: each size as eight bytes, least significant first.
std::string PackedSizesPayload(const std::vector<uint64_t>& sizes);

// Reads the stream forward, once, as the slots are asked for in order; a slot asked for again,
// or one behind the stream's position, starts the stream over. Throws DamagedPayload once the
// stream proves damaged: a sink may by then have received bytes of it.
class PackedFiles {
  public:
    // The packed files the image carries; nothing when it carries none. Throws DamagedPayload
    // when it carries only one of the two sections, or sizes that cannot be.
    static std::optional<PackedFiles> Find(const PackageImage& image,
                                           std::string_view streamSection,
                                           std::string_view sizesSection);

    PackedFiles(PackedFiles&&) noexcept;
    PackedFiles& operator=(PackedFiles&&) noexcept;
    ~PackedFiles();

    // Whether the slot's bytes are in the stream: the slots from 0 to the count of sizes, but
    // for those stored plain.
    bool Holds(size_t slot) const { return slot < count_ && !StoredPlain(slot); }
    // Whether the slot's file was left out of the stream and travels in its own section.
    bool StoredPlain(size_t slot) const;
    // Hands the slot's bytes to `sink`, in order, in chunks of at most a mebibyte; nothing for
    // a slot stored plain.
    void Unpack(size_t slot, const PackageImage::ChunkSink& sink);
    // Reads the rest of the stream: throws DamagedPayload unless it ends, intact, exactly
    // behind the last slot.
    void Finish();
    // Whether the whole stream unpacks intact to the sizes; nothing is kept of its bytes.
    bool Intact();

  private:
    class Decoder;
    PackedFiles(size_t count, uint64_t total, std::unique_ptr<Decoder> decoder);

    size_t count_;    // of slots
    uint64_t total_;  // the stream's length: every slot's size added up
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace kolvane
