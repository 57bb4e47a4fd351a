/*
 * Checks a PE checksum while a file streams through in pieces. Add keeps the first kPeHeadLength
 * bytes and sums the rest by file position. Result writes the checksum computed from that head,
 * the tail sum and the total length into a copy of the head, then compares it with the stored
 * value.
 */
#include "package/ChecksumVerifier.h"

#include <algorithm>

#include "package/PeChecksum.h"
#include "package/PeImage.h"

namespace kolvane {

namespace {

// The headers are held; the rest is only summed.
constexpr size_t kHeadLength = kPeHeadLength;

}  // namespace

void ChecksumVerifier::Add(const char* bytes, size_t length) {
    // Only what the head still lacks is copied; once head_ is full toHead is 0. With a limit of
    // 1024, head_ at 900 and a 500-byte piece, 124 bytes go to the head and 376 are summed from
    // position length_ + 124.
    const size_t toHead = std::min(length, kHeadLength - std::min(kHeadLength, head_.size()));
    head_.append(bytes, toHead);
    tailSum_ += WordSum(reinterpret_cast<const uint8_t*>(bytes) + toHead, length_ + toHead,
                                     length - toHead);
    length_ += length;
}

Integrity ChecksumVerifier::Result() const {
    // A copy, since Result is const and the computed checksum is written over the field.
    std::string head = head_;
    auto* bytes = reinterpret_cast<uint8_t*>(head.data());
    try {
        const ByteRange view(bytes, head.size());
        const uint64_t field = FindPeHeaders(view).Optional + opt::kCheckSum;
        const uint32_t stored = view.U32(field);
        if (stored == 0) return Integrity::Unchecked;
        StoreChecksum(bytes, head.size(), length_, tailSum_);
        return view.U32(field) == stored ? Integrity::Intact : Integrity::Damaged;
    } catch (const MalformedImage&) {
        return Integrity::Damaged;
    }
}

}  // namespace kolvane
