#include "package/ChecksumVerifier.h"

#include <algorithm>

#include "iconchanger/IconChangerUnit.h"
#include "iconchanger/PeImage.h"

namespace kolvane {

namespace {

// Enough for the headers of any program the builder writes; the rest is only summed.
constexpr size_t kHeadLength = 64 * 1024;

}  // namespace

void ChecksumVerifier::Add(const char* bytes, size_t length) {
    const size_t toHead = std::min(length, kHeadLength - std::min(kHeadLength, head_.size()));
    head_.append(bytes, toHead);
    tailSum_ += iconchanger::WordSum(reinterpret_cast<const uint8_t*>(bytes) + toHead, length_ + toHead,
                                     length - toHead);
    length_ += length;
}

Integrity ChecksumVerifier::Result() const {
    namespace ic = iconchanger;
    std::string head = head_;
    auto* bytes = reinterpret_cast<uint8_t*>(head.data());
    try {
        const ic::ByteRange view(bytes, head.size());
        const uint64_t field = ic::FindPeHeaders(view).Optional + ic::opt::kCheckSum;
        const uint32_t stored = view.U32(field);
        if (stored == 0) return Integrity::Unchecked;
        ic::StoreChecksum(bytes, head.size(), length_, tailSum_);
        return view.U32(field) == stored ? Integrity::Intact : Integrity::Damaged;
    } catch (const ic::MalformedImage&) {
        return Integrity::Damaged;
    }
}

}  // namespace kolvane
