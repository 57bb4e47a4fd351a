#include "package/PeChecksum.h"

#include <cstring>

#include "package/PeImage.h"

namespace kolvane {

// Carries are deferred: 2^16 = 1 modulo 0xFFFF, so adding wider words and folding at the
// end gives the same result as folding after every word. Each step adds less than 2^33,
// so the 64-bit sum cannot overflow for any file a PE can be.
uint64_t WordSum(const uint8_t* bytes, uint64_t position, uint64_t length) {
    uint64_t sum = 0;
    uint64_t i = 0;
    if (length > 0 && position % 2 == 1) sum += uint64_t{bytes[i++]} << 8;
    for (; i + 8 <= length; i += 8) {
        uint64_t words;
        std::memcpy(&words, bytes + i, 8);  // little-endian, as every target of this program
        sum += (words & 0xFFFFFFFF) + (words >> 32);
    }
    for (; i + 2 <= length; i += 2) sum += uint32_t{bytes[i]} | (uint32_t{bytes[i + 1]} << 8);
    if (i < length) sum += bytes[i];
    return sum;
}

void StoreChecksum(uint8_t* head, uint64_t headLength, uint64_t fileLength, uint64_t tailSum) {
    const ByteRange file(head, headLength);
    const uint64_t field = FindPeHeaders(file).Optional + opt::kCheckSum;
    file.PutU32(field, 0);
    uint64_t sum = WordSum(head, 0, headLength) + tailSum;
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    file.PutU32(field, static_cast<uint32_t>(sum + fileLength));
}

}  // namespace kolvane
