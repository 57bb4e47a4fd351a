/*
 * Computes SHA-256 incrementally: Add collects input into 64-byte blocks and compresses each full
 * one into state_, Finish pads the message and produces the digest, and HexText renders a digest
 * as lowercase hex. Add may be called any number of times with any lengths; Finish comes last,
 * since it feeds its padding through Add and so changes the state.
 */
#include "package/Sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kolvane {

namespace {

// Round constants, one added in each of the 64 rounds of Compress.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Compress(const uint8_t* block) {
    std::array<uint32_t, 64> w;
    // The first 16 schedule words are the block read big-endian; the other 48 are expanded from
    // earlier words.
    for (size_t i = 0; i < 16; ++i) w[i] = BigEndian32(block + 4 * i);
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Rounds work on copies; state_ changes only when the results are added back at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                            ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<uint32_t, 8> added = {a, b, c, d, e, f, g, h};
    for (size_t i = 0; i < 8; ++i) state_[i] += added[i];
}

void Sha256::Add(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    length_ += length;
    // A partly filled block is topped up first; if the input cannot fill it, nothing is compressed
    // yet.
    if (filled_ > 0) {
        const size_t take = std::min(length, block_.size() - filled_);
        std::memcpy(block_.data() + filled_, bytes, take);
        filled_ += take;
        bytes += take;
        length -= take;
        if (filled_ < block_.size()) return;
        Compress(block_.data());
        filled_ = 0;
    }
    // Whole blocks are compressed straight from the caller's memory, without copying.
    for (; length >= block_.size(); bytes += block_.size(), length -= block_.size())
        Compress(bytes);
    // Fewer than 64 bytes remain here, kept for the next call.
    std::memcpy(block_.data(), bytes, length);
    filled_ = length;
}

Sha256::Digest Sha256::Finish() {
    // Taken before padding, because the padding bytes pass through Add and grow length_.
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80;
    Add(&one, 1);
    const uint8_t zero = 0;
    while (filled_ != 56) Add(&zero, 1);
    std::array<uint8_t, 8> size;
    // The message length in bits, most significant byte first; adding it completes the block,
    // which Add compresses.
    for (size_t i = 0; i < 8; ++i) size[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Add(size.data(), size.size());
    Digest digest;
    // Each state word is written most significant byte first.
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

std::string HexText(const Sha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace kolvane
