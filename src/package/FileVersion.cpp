/*
 * Reads the fixed version of a PE file from its resources, and turns versions into dotted text and
 * back. ReadFileVersion maps the resource directory's address to a file position through the
 * section table. It walks the type, name and language levels with DirectoryEntry, then scans the
 * version data for the fixed-info signature. Any bounds failure, raised as MalformedImage, gives
 * nothing.
 */
#include "package/FileVersion.h"

#include <charconv>

#include "package/PeImage.h"

namespace kolvane {

namespace {

constexpr uint16_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoSize = 52;  // VS_FIXEDFILEINFO

// The file position of the address `rva`, through the section that holds it.
uint64_t FilePosition(const ByteRange& view, const PeHeaders& pe, uint32_t rva) {
    for (unsigned i = 0; i < pe.NumberOfSections; ++i) {
        const uint64_t header = pe.Section(i);
        const uint32_t address = view.U32(header + sec::kVirtualAddress);
        const uint32_t rawSize = view.U32(header + sec::kSizeOfRawData);
        // The unsigned difference also rejects an rva below the section's address; an rva outside
        // every section's raw data throws MalformedImage.
        if (rva >= address && rva - address < rawSize)
            return uint64_t{view.U32(header + sec::kPointerToRawData)} + (rva - address);
    }
    throw MalformedImage();
}

// The entry of the resource directory at `directory` (a file position) that `wanted`
// names, or its first entry when `wanted` is none; its offset word, or nothing.
std::optional<uint32_t> DirectoryEntry(const ByteRange& view, uint64_t directory,
                                       std::optional<uint16_t> wanted) {
    // The counts of named and numbered entries sit at offsets 12 and 14 of the directory header,
    // and the entries follow that header.
    const uint32_t named = view.U16(directory + 12);
    const uint32_t numbered = view.U16(directory + 14);
    for (uint32_t i = 0; i < named + numbered; ++i) {
        const uint64_t entry = directory + kResDirectorySize + kResEntrySize * i;
        const uint32_t name = view.U32(entry);
        // Only a numbered entry can match a wanted id; with none wanted, the first entry of either
        // kind is taken.
        if (!wanted || (!(name & kHighBit) && name == *wanted)) return view.U32(entry + 4);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(std::string_view image) {
    try {
        const ByteRange view(reinterpret_cast<uint8_t*>(const_cast<char*>(image.data())),
                             image.size());
        const PeHeaders pe = FindPeHeaders(view);
        if (pe.DataDirectoryCount <= kResourceDirectory) return std::nullopt;
        const uint32_t rootAddress = view.U32(pe.DirectoryAddress(kResourceDirectory));
        if (rootAddress == 0) return std::nullopt;
        const uint64_t root = FilePosition(view, pe, rootAddress);
        // Type, name, language: three levels by format, the last one pointing at data.
        std::optional<uint32_t> offset = DirectoryEntry(view, root, kRtVersion);
        // Both inner levels must point at subdirectories (high bit set); their offsets, like that
        // of the data entry, count from the root.
        for (int level = 0; offset && level < 2; ++level) {
            if (!(*offset & kHighBit)) return std::nullopt;
            offset = DirectoryEntry(view, root + (*offset & ~kHighBit), std::nullopt);
        }
        if (!offset || (*offset & kHighBit)) return std::nullopt;
        const uint64_t dataEntry = root + *offset;
        const uint64_t data = FilePosition(view, pe, view.U32(dataEntry));
        const uint32_t size = view.U32(dataEntry + 4);
        view.At(data, size);
        // The fixed part follows the key "VS_VERSION_INFO", aligned to four bytes.
        for (uint64_t at = data; at + kFixedInfoSize <= data + size; at += 4) {
            if (view.U32(at) != kFixedInfoSignature) continue;
            // The version is two 32-bit words, most significant first: high 0x00020001 and low
            // 0x00030004 give 2.1.3.4.
            const uint32_t high = view.U32(at + 8);
            const uint32_t low = view.U32(at + 12);
            return FileVersion{{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
                                static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)}};
        }
        return std::nullopt;
    } catch (const MalformedImage&) {
        return std::nullopt;
    }
}

std::string FileVersionText(const FileVersion& version) {
    std::string text;
    for (uint16_t part : version.parts) text += (text.empty() ? "" : ".") + std::to_string(part);
    return text;
}

std::optional<FileVersion> ParseFileVersion(std::string_view text) {
    FileVersion version;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < version.parts.size(); ++i) {
        if (i > 0 && (at == end || *at++ != '.')) return std::nullopt;
        if (at == end || *at < '0' || *at > '9') return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, version.parts[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return version;
}

}  // namespace kolvane
