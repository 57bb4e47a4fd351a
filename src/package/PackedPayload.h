#pragma once
// Packed payloads: a project file compressed as one frame of the compression library, which
// records the file's size and a checksum of its bytes. A setup reads them through here; the
// command-line compiler writes them (compiler/PayloadPacker.h).
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "package/PackageImage.h"
#include "package/Sections.h"

namespace kolvane {

// The largest window a frame may ask for, 64 MiB: a setup that decodes holds at most this
// much of a file beside its own memory, whatever the file's size.
inline constexpr int kPackedWindowLog = 26;

// A packed payload that is not one whole, intact frame within the window above.
class DamagedPayload : public std::runtime_error {
  public:
    DamagedPayload() : std::runtime_error("packed payload damaged") {}
};

// Hands the bytes that the packed payload stands for to `sink`, in order, in chunks of at
// most a mebibyte. Throws DamagedPayload once the payload proves damaged: the sink may by
// then have received some of the bytes.
void UnpackPayload(const PackageImage& image, SectionPayload payload,
                   const PackageImage::ChunkSink& sink);

// Whether the payload unpacks whole and intact; nothing is kept of its bytes.
bool PayloadUnpacks(const PackageImage& image, SectionPayload payload);

}  // namespace kolvane
