#include "package/PrefixScan.h"

#include <cstdint>
#include <cstring>

#include "package/Markers.h"

namespace kolvane {

namespace {

// A prefix holds "!#" at its offsets 2 and 3, a pair that is rare in any kind of payload
// (a single '#' is common in text). Plain word arithmetic tests a word's worth of offsets
// for the pair at once; only words that have it are looked at byte by byte. It needs no
// vector instructions, which the 32-bit build cannot assume, and runs about as fast.
using Word = uintptr_t;
constexpr size_t kWord = sizeof(Word);
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x0101...
constexpr Word kHighBits = kOnes * 0x80;

Word Load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, kWord);
    return word;
}

// Not zero exactly when some byte of `word` is zero (which bits are set tells no more).
Word ZeroBytes(Word word) {
    return (word - kOnes) & ~word & kHighBits;
}

}  // namespace

void FindPrefixes(const char* bytes, size_t length, size_t firstBytes, PrefixesFound& found) {
    if (length < kPrefixLength) return;
    const size_t limit =
        firstBytes < length - kPrefixLength + 1 ? firstBytes : length - kPrefixLength + 1;
    const char* tail = StartPrefix().data() + 1;  // "O!#", shared by both prefixes
    const char startLetter = StartPrefix()[0];
    const char endLetter = EndPrefix()[0];
    auto check = [&](size_t at) {
        if (bytes[at + 3] != tail[2] || bytes[at + 2] != tail[1] || bytes[at + 1] != tail[0])
            return;
        if (bytes[at] == startLetter)
            found.starts.push_back(at);
        else if (bytes[at] == endLetter)
            found.ends.push_back(at);
    };
    const Word bangs = kOnes * static_cast<uint8_t>(tail[1]);
    const Word hashes = kOnes * static_cast<uint8_t>(tail[2]);
    // A byte of `pairs` is zero where "!#" stands at offsets 2 and 3 from it.
    auto pairs = [&](size_t at) {
        return (Load(bytes + at + 2) ^ bangs) | (Load(bytes + at + 3) ^ hashes);
    };
    // Two words a step, for fewer branches. A step reads up to at + 2 * kWord + 2, which
    // `limit` keeps inside the buffer.
    size_t at = 0;
    for (; at + 2 * kWord <= limit; at += 2 * kWord) {
        if ((ZeroBytes(pairs(at)) | ZeroBytes(pairs(at + kWord))) == 0) continue;
        for (size_t i = at; i < at + 2 * kWord; ++i) check(i);
    }
    for (; at < limit; ++at) check(at);
}

}  // namespace kolvane
