#pragma once
// A source that serves small reads from the blocks it read last. Lookups and changes of an
// image read a few bytes at a time, close to each other (a section's name, the bytes around
// a cut); under Wine every read of the program's file costs about as much as copying a few
// pages, so one read of a block serves the small reads that follow in it.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "package/ByteSource.h"

namespace kolvane {

class NearbyReads : public ByteSource {
  public:
    static constexpr size_t kBlock = size_t{64} << 10;
    static constexpr size_t kSmall = 4096;  // larger reads go straight to the source

    explicit NearbyReads(std::shared_ptr<const ByteSource> source) : source_(std::move(source)) {}

    uint64_t Size() const override { return source_->Size(); }
    void Read(uint64_t offset, char* to, size_t length) const override;

  private:
    struct Block {
        uint64_t start = UINT64_MAX;  // none read yet
        std::string bytes;
        bool Holds(uint64_t offset, size_t length) const {
            return start != UINT64_MAX && offset >= start &&
                   offset - start + length <= bytes.size();
        }
    };

    std::shared_ptr<const ByteSource> source_;
    mutable std::mutex mutex_;
    mutable std::array<Block, 2> blocks_;  // the one used last first
};

}  // namespace kolvane
