/*
 * Removes a stale signature from an image in the store. It reads the PE headers from a copy of the
 * image's first bytes and finds the security directory entry. It zeroes that entry, then erases
 * the table it named when the table lies inside the image.
 */
#include "package/CertificateTable.h"

#include <algorithm>

#include "package/PeImage.h"

namespace kolvane {

bool DropCertificateTable(PackageImage& image) {
    // The headers are read from a copy of the first bytes, whatever the image's size.
    std::string head = image.Substr(0, std::min(image.Size(), kPeHeadLength));
    const ByteRange view(reinterpret_cast<uint8_t*>(head.data()), head.size());
    uint64_t entry = 0;
    uint64_t position = 0;
    uint64_t size = 0;
    try {
        const PeHeaders pe = FindPeHeaders(view);
        if (pe.DataDirectoryCount <= kSecurityDirectory) return false;
        entry = pe.DirectoryAddress(kSecurityDirectory);
        position = view.U32(entry);
        size = view.U32(pe.DirectorySize(kSecurityDirectory));
    } catch (const MalformedImage&) {
        return false;
    }
    if (position == 0 && size == 0) return false;
    for (unsigned i = 0; i < 8; ++i) image.SetByte(entry + i, 0);
    // The table is erased only when it lies past the entry and wholly inside the image; testing
    // against Size() - size keeps position + size from overflowing.
    if (position >= entry + 8 && size <= image.Size() && position <= image.Size() - size)
        image.Erase(position, size);
    return true;
}

}  // namespace kolvane
