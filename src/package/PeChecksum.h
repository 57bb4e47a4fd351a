#pragma once
// The PE checksum, summed over a file that may be far larger than memory: its headers are
// held whole, everything behind them is summed piece by piece as it passes.
#include <cstdint>

namespace kolvane {

// The checksum's sum of little-endian 16-bit words over `length` bytes that stand at file
// position `position`, unfolded: sums of consecutive pieces simply add up.
uint64_t WordSum(const uint8_t* bytes, uint64_t position, uint64_t length);

// Stores the PE checksum of a file of `fileLength` bytes whose first `headLength` bytes
// (the headers among them) are in `head` and whose other bytes have the word sum `tailSum`.
void StoreChecksum(uint8_t* head, uint64_t headLength, uint64_t fileLength, uint64_t tailSum);

}  // namespace kolvane
