#pragma once
// Compressing project files for a setup that carries them packed (package/PackedPayload.h):
// each file on its own, as one frame with its size and checksum, so that a setup decodes
// and writes one file at a time. The same bytes and level always give the same frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <string>

#include "compiler/SetupWriter.h"

namespace kolvane {

inline constexpr int kFastestPackLevel = 1;
inline constexpr int kStrongestPackLevel = 22;

// The frame for the `size` bytes that `source` delivers, compressed at `level` (from
// kFastestPackLevel to kStrongestPackLevel). Throws when the source cannot be read.
std::string PackPayload(PayloadSource& source, uint64_t size, int level);

// Packs files on as many threads as the machine has cores, a few ahead of the one asked for
// next, while they are asked for in order: slot 0, 1, 2, and so on.
class PackingAhead {
  public:
    PackingAhead(std::function<PackedFile(size_t slot)> pack, size_t count);
    PackedFile Take(size_t slot);

  private:
    std::function<PackedFile(size_t)> pack_;
    size_t count_;
    size_t ahead_;
    size_t started_ = 0;
    std::deque<std::future<PackedFile>> pending_;
};

}  // namespace kolvane
