/*
 * Locates the headers of a PE32 or PE32+ file in a view and checks what later readers rely on: the
 * MZ and PE signatures, the optional header's magic, room for the data directories, a section
 * table inside the view, and power-of-two alignments. Any failed check, or any read outside the
 * view, throws MalformedImage.
 */
#include "package/PeImage.h"

#include <algorithm>
#include <bit>

namespace kolvane {

namespace {

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;

}  // namespace

PeHeaders FindPeHeaders(const ByteRange& view) {
    if (view.U16(0) != 0x5A4D) throw MalformedImage();
    PeHeaders pe;
    // Offset 60 of the leading header holds the file position of the PE signature.
    pe.Signature = view.U32(60);
    if (view.U32(pe.Signature) != 0x00004550) throw MalformedImage();
    pe.NumberOfSections = view.U16(pe.Signature + 6);
    const uint16_t optionalSize = view.U16(pe.Signature + 20);
    // The optional header follows the four signature bytes and the 20-byte file header.
    pe.Optional = pe.Signature + 4 + kFileHeaderSize;
    const uint16_t magic = view.U16(pe.Optional);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) throw MalformedImage();
    // Where the data directories begin within the optional header; the four bytes just before hold
    // their declared count.
    const uint64_t directories = magic == kMagicPe32 ? 96 : 112;
    if (optionalSize < directories) throw MalformedImage();
    const uint32_t declared = view.U32(pe.Optional + directories - 4);
    pe.DataDirectories = pe.Optional + directories;
    // The smallest of the declared count, 16 and what the optional header has room for: a PE32+
    // header of 240 bytes fits (240 - 112) / 8 = 16.
    pe.DataDirectoryCount =
        static_cast<uint32_t>(std::min<uint64_t>({declared, 16, (optionalSize - directories) / 8}));
    pe.SectionTable = pe.Optional + optionalSize;
    // Called only for its bounds check.
    view.At(pe.SectionTable, kSectionHeaderSize * pe.NumberOfSections);
    // Loadable files align to powers of two, in the file to at most 64 KiB; anything else
    // would let one commit grow the file by gigabytes.
    const uint32_t sectionAlignment = view.U32(pe.Optional + opt::kSectionAlignment);
    const uint32_t fileAlignment = view.U32(pe.Optional + opt::kFileAlignment);
    if (!std::has_single_bit(sectionAlignment) || !std::has_single_bit(fileAlignment) ||
        fileAlignment > 0x10000)
        throw MalformedImage();
    return pe;
}

}  // namespace kolvane
