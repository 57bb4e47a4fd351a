// Packed payloads: what the compiler packs, a setup unpacks to the same bytes, whatever the
// bytes; and a payload that is damaged in any way is refused, never unpacked into other bytes.
#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // to tell the window a frame asks for
#include <zstd.h>

#include <memory>
#include <random>

#include "compiler/PayloadPacker.h"
#include "package/PackedPayload.h"

namespace kolvane {
namespace {

// Hands out its bytes in pieces of a size that cuts across the codec's own blocks.
class StringSource : public PayloadSource {
  public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string_view Next(std::string&) override {
        const std::string_view piece = std::string_view(bytes_).substr(at_, 100'000);
        at_ += piece.size();
        return piece;
    }

  private:
    std::string bytes_;
    size_t at_ = 0;
};

// An image over a source of its own, so that the payload arrives in the store's read chunks.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, char* to, size_t length) const override {
        bytes_.copy(to, length, offset);
    }

  private:
    std::string bytes_;
};

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string Pack(const std::string& bytes, int level) {
    StringSource source(bytes);
    return PackPayload(source, bytes.size(), level);
}

// The payload behind some bytes that stand in front of it, as in a setup.
std::string Unpack(const std::string& payload) {
    const std::string lead = "MZA and a program";
    const PackageImage image(std::make_shared<MemorySource>(lead + payload));
    std::string bytes;
    UnpackPayload(image, {lead.size(), payload.size()},
                  [&](const char* data, size_t length) { bytes.append(data, length); });
    return bytes;
}

bool Unpacks(const std::string& payload) {
    const PackageImage image(payload);
    return PayloadUnpacks(image, {0, payload.size()});
}

TEST(PackedPayload, RoundTripsEveryKindOfBytes) {
    const std::string random = RandomBytes(3 << 20, 1);
    // Repeats farther apart than the fastest level's window, and longer than it.
    const std::string block = RandomBytes(1 << 20, 2);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"incompressible", random},
        {"highly compressible", std::string(5 << 20, 'z')},
        {"larger than the window", block + random.substr(0, 1 << 20) + block + block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int level : {kFastestPackLevel, 9}) {
            const std::string packed = Pack(c.bytes, level);
            EXPECT_EQ(Unpack(packed), c.bytes);
            EXPECT_EQ(Pack(c.bytes, level), packed);  // the same bytes every time
            // Packing costs incompressible bytes only the frame's few bytes more.
            EXPECT_LE(packed.size(), c.bytes.size() + c.bytes.size() / 1000 + 32);
        }
    }
    EXPECT_LT(Pack(std::string(5 << 20, 'z'), 9).size(), 1000u);
}

TEST(PackedPayload, AnyDamageIsRefused) {
    const std::string bytes = RandomBytes(1 << 16, 3) + std::string(1 << 16, 'a');
    const std::string packed = Pack(bytes, 9);
    ASSERT_TRUE(Unpacks(packed));
    std::string flipped = packed;
    flipped[flipped.size() / 2] ^= 0x10;
    std::string flippedChecksum = packed;
    flippedChecksum.back() ^= 0x01;

    // A frame that asks for a window larger than a setup grants, though its bytes are few: its
    // size is not told in front, so the window stays as it is set.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, kPackedWindowLog + 1);
    std::string wide(1000, '\0');
    ZSTD_outBuffer out{wide.data(), wide.size(), 0};
    ZSTD_inBuffer in{bytes.data(), 100, 0};
    ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
    ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    wide.resize(out.pos);
    ZSTD_frameHeader header{};
    ASSERT_EQ(ZSTD_getFrameHeader(&header, wide.data(), wide.size()), 0u);
    ASSERT_EQ(header.windowSize, uint64_t{1} << (kPackedWindowLog + 1));

    const struct {
        const char* what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"not a frame", "plain bytes, never packed"},
        {"cut short by a byte", packed.substr(0, packed.size() - 1)},
        {"cut in half", packed.substr(0, packed.size() / 2)},
        {"a byte changed", flipped},
        {"its checksum changed", flippedChecksum},
        {"a byte behind the frame", packed + "x"},
        {"two frames", packed + packed},
        {"a window too large", wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Unpacks(c.payload));
        EXPECT_THROW(Unpack(c.payload), DamagedPayload);
    }
}

}  // namespace
}  // namespace kolvane
