/*
 * Recognises the files a compile takes by their content. Icon files must have every image lie
 * inside the bytes, pictures are known by their leading signatures, and the program file is known
 * by its executable headers, its own resource name, its role marker and the absence of any start
 * prefix. Every check rests on two helpers: Little reads little-endian fields, and Has tests
 * ranges in a way that cannot overflow. ProgramArchitecture reads the machine field through the
 * same header offset.
 */
#include "compiler/FileKinds.h"

#include <cstdint>

#include "package/Markers.h"
#include "package/Role.h"

namespace kolvane {

namespace {

constexpr size_t kIconDirSize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr size_t kPeOffsetField = 0x3C;
// The name of the builder's own big preview picture among the program's resources, as
// resource names are stored: UTF-16, little-endian. Every build of the program carries it.
constexpr char kOwnResource[] = "P\0R\0E\0V\0I\0E\0W\0_\0B\0I\0G\0";

// Builds the value least significant byte first, so bytes 0x4C 0x01 at width 2 give 0x14C. There
// is no bounds check here: the caller must already know that `at + width` lies inside the bytes.
uint32_t Little(std::string_view bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

// Subtracting `at` from the size, rather than adding `at + length`, keeps a huge offset or length
// from wrapping around. A zero length at the very end of the bytes passes.
bool Has(std::string_view bytes, uint64_t at, uint64_t length) {
    return at <= bytes.size() && length <= bytes.size() - at;
}

}  // namespace

bool IsIconFile(std::string_view bytes) {
    // The first word must be 0 and the second must be 1. Any other type in the second word is
    // refused.
    if (bytes.size() < kIconDirSize || Little(bytes, 0, 2) != 0 || Little(bytes, 2, 2) != 1)
        return false;
    const uint32_t count = Little(bytes, 4, 2);
    // The count is multiplied in 64 bits, so even 65535 entries of 16 bytes are checked without
    // overflow. A directory of zero entries is refused.
    if (count == 0 || !Has(bytes, kIconDirSize, uint64_t{kIconEntrySize} * count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = kIconDirSize + kIconEntrySize * i;
        const uint32_t size = Little(bytes, entry + 8, 4);
        // Each entry keeps its image size at offset 8 and its image offset at 12. An image of size
        // zero, or one that runs past the end of the bytes, rejects the whole file.
        if (size == 0 || !Has(bytes, Little(bytes, entry + 12, 4), size)) return false;
    }
    return true;
}

bool IsPictureFile(std::string_view bytes) {
    auto startsWith = [&](std::string_view magic) { return bytes.starts_with(magic); };
    // The first test needs a record type at the start and a signature at offset 40, so a file
    // under 44 bytes never matches it.
    const bool enhancedMetafile = startsWith(std::string_view("\x01\0\0\0", 4)) &&
                                  bytes.size() >= 44 && bytes.substr(40, 4) == " EMF";
    return startsWith("\xFF\xD8\xFF") || startsWith("BM") || startsWith("GIF87a") ||
           startsWith("GIF89a") || startsWith("\xD7\xCD\xC6\x9A") ||  // placeable metafile
           startsWith(std::string_view("\x01\0\x09\0", 4)) ||
           startsWith(std::string_view("\x02\0\x09\0", 4)) || enhancedMetafile || IsIconFile(bytes);
}

std::string ProgramFileProblem(std::string_view bytes) {
    if (!bytes.starts_with("MZ")) return "is no Windows program";
    // When the file is too short to hold the offset field, `pe` becomes 0. It then points at "MZ",
    // and the signature check fails.
    const uint32_t pe = bytes.size() >= kPeOffsetField + 4 ? Little(bytes, kPeOffsetField, 4) : 0;
    if (!Has(bytes, pe, 4) || bytes.substr(pe, 4) != std::string_view("PE\0\0", 4))
        return "is no Windows program";
    // `sizeof - 1` drops the terminating zero that the literal adds, so only the name's own bytes
    // are searched, anywhere in the file.
    if (bytes.find(std::string_view(kOwnResource, sizeof kOwnResource - 1)) ==
        std::string_view::npos)
        return "is no Kolvane Installer program";
    // The role byte must be the builder's marker, and the start prefix must appear nowhere in the
    // file. A program that already carries a package therefore fails here.
    if (static_cast<uint8_t>(bytes[kRoleMarkerOffset]) != kBuilderMarker ||
        bytes.find(StartPrefix()) != std::string_view::npos)
        return "is not the program file as delivered: it does not begin with \"MZP\", or carries a "
               "package";
    return {};
}

std::string ProgramArchitecture(std::string_view program) {
    constexpr uint32_t kMachineI386 = 0x14C, kMachineAmd64 = 0x8664;
    // No length check is made here, because the precondition is that ProgramFileProblem already
    // passed. The machine field lies right after the four signature bytes, and when it is missing
    // the result is an empty string.
    const uint32_t pe = Little(program, kPeOffsetField, 4);
    const uint32_t machine = Has(program, pe + 4, 2) ? Little(program, pe + 4, 2) : 0;
    return machine == kMachineI386 ? "x86" : machine == kMachineAmd64 ? "x64" : "";
}

}  // namespace kolvane
