#pragma once
// Compressing project files for a setup that carries them packed (package/PackedPayload.h):
// every file in turn, as one stream, so that repeats across files are found. The same bytes
// and level always give the same stream, however many cores do the work.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/SetupWriter.h"

namespace kolvane {

inline constexpr int kFastestPackLevel = 1;
inline constexpr int kStrongestPackLevel = 22;

// The bytes [offset, offset + length) of a file.
using SampleReader = std::function<std::string(uint64_t offset, size_t length)>;

// Whether the file of `size` bytes that `read` reads is worth packing, told from a few
// samples of it: a file that the fastest level hardly shrinks is compressed already (an
// archive, a picture, another setup), and a setup copies it plain faster than it decodes it.
bool WorthPacking(uint64_t size, const SampleReader& read);

// Hands the stream of `sources`, `total` bytes in all, compressed at `level` (from
// kFastestPackLevel to kStrongestPackLevel) to `sink` as it grows, and returns each source's
// size; `progress` hears of the bytes read so far. Throws when a source cannot be read, or
// delivers other than `total` bytes in all.
std::vector<uint64_t> PackPayloads(const std::vector<PayloadSource*>& sources, uint64_t total,
                                   int level, const ChunkSink& sink,
                                   const ProgressReport& progress);

}  // namespace kolvane
