#pragma once
// Finding the marker prefixes "SO!#" and "EO!#" in a buffer fast enough that scanning a
// whole package costs about what reading it does.
#include <cstddef>
#include <vector>

namespace kolvane {

struct PrefixesFound {
    std::vector<size_t> starts;  // offsets of "SO!#", ascending
    std::vector<size_t> ends;    // offsets of "EO!#", ascending
};

// Adds the offsets below `firstBytes` at which a prefix begins and fits within the `length`
// bytes at `bytes`.
void FindPrefixes(const char* bytes, size_t length, size_t firstBytes, PrefixesFound& found);

}  // namespace kolvane
