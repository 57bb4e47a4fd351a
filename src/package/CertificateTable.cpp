#include "package/CertificateTable.h"

namespace kolvane {

namespace {

constexpr uint64_t kPeOffsetField = 0x3C;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr unsigned kSecurityDirectory = 4;

uint64_t Read(const PackageImage& image, uint64_t at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint64_t{image.ByteAt(at + i)} << (8 * i);
    return value;
}

}  // namespace

bool DropCertificateTable(PackageImage& image) {
    if (image.Size() < kPeOffsetField + 4 || Read(image, 0, 2) != 0x5A4D) return false;
    const uint64_t pe = Read(image, kPeOffsetField, 4);
    const uint64_t optional = pe + 24;
    if (optional + 2 > image.Size() || Read(image, pe, 4) != 0x4550) return false;
    const uint64_t magic = Read(image, optional, 2);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
    // The directory count and the directories follow the fields both kinds share.
    const uint64_t countField = optional + (magic == kPe32Magic ? 92 : 108);
    const uint64_t entry = countField + 4 + 8 * kSecurityDirectory;
    if (entry + 8 > image.Size() || Read(image, countField, 4) <= kSecurityDirectory) return false;
    const uint64_t position = Read(image, entry, 4);
    const uint64_t size = Read(image, entry + 4, 4);
    if (position == 0 && size == 0) return false;
    for (unsigned i = 0; i < 8; ++i) image.SetByte(entry + i, 0);
    if (position >= entry + 8 && size <= image.Size() && position <= image.Size() - size) image.Erase(position, size);
    return true;
}

}  // namespace kolvane
