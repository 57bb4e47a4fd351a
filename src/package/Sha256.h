#pragma once
// SHA-256 (FIPS 180-4), fed piece by piece: the digest of an uninstaller's signature and the
// hash a package manager checks a setup by.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Add(const void* bytes, size_t length);
    void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
    // The digest of everything added; the object is spent afterwards.
    Digest Finish();

  private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t filled_ = 0;
    uint64_t length_ = 0;  // in bytes
};

// The digest in lower-case hexadecimal.
std::string HexText(const Sha256::Digest& digest);

}  // namespace kolvane
