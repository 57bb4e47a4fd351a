#include "package/NearbyReads.h"

#include <algorithm>
#include <cstring>

namespace kolvane {

void NearbyReads::Read(uint64_t offset, char* to, size_t length) const {
    if (length > kSmall) {
        source_->Read(offset, to, length);
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!blocks_[0].Holds(offset, length)) {
        if (blocks_[1].Holds(offset, length)) {
            std::swap(blocks_[0], blocks_[1]);
        } else {
            const uint64_t start = offset - offset % kBlock;
            // A read that runs into the next block is served from a block that starts with it.
            const uint64_t from = offset + length <= start + kBlock ? start : offset;
            Block& replaced = blocks_[1];
            replaced.start = UINT64_MAX;  // until it holds what it says, also when reading fails
            replaced.bytes.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, Size() - from)));
            source_->Read(from, replaced.bytes.data(), replaced.bytes.size());
            replaced.start = from;
            std::swap(blocks_[0], blocks_[1]);
        }
    }
    std::memcpy(to, blocks_[0].bytes.data() + (offset - blocks_[0].start), length);
}

}  // namespace kolvane
