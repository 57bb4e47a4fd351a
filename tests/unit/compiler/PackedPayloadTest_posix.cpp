// Packed files: what the compiler packs, a setup unpacks to the same bytes, whatever the bytes
// and in whatever order the slots are asked for; and packed files that are damaged in any way
// are refused, never unpacked into other bytes.
#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // to tell the window a frame asks for
#include <zstd.h>

#include <memory>
#include <random>

#include "compiler/PayloadPacker.h"
#include "package/PackedPayload.h"

namespace kolvane {
namespace {

constexpr char kStream[] = "PackedFiles";
constexpr char kSizes[] = "PackedSizes";

// Hands out its bytes in pieces of a size that cuts across the codec's own blocks.
class StringSource : public PayloadSource {
  public:
    explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
    std::string_view Next(std::string&) override {
        const std::string_view piece = bytes_.substr(at_, 100'000);
        at_ += piece.size();
        return piece;
    }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// An image over a source of its own, so that the payloads arrive in the store's read chunks.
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

struct Packed {
    std::string stream;
    std::string sizes;
};

Packed Pack(const std::vector<std::string>& files, int level) {
    std::vector<StringSource> sources(files.begin(), files.end());
    std::vector<PayloadSource*> pointers;
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        pointers.push_back(&sources[i]);
        total += files[i].size();
    }
    Packed packed;
    const std::vector<uint64_t> sizes = PackPayloads(
        pointers, total, level,
        [&](const char* bytes, size_t length) { packed.stream.append(bytes, length); }, {});
    packed.sizes = PackedSizesPayload(sizes);
    return packed;
}

// The sections behind some bytes that stand in front of them, as in a setup.
PackageImage Image(const Packed& packed) {
    PackageImage sections("MZA and a program");
    AppendSection(kStream, packed.stream, sections);
    AppendSection(kSizes, packed.sizes, sections);
    return PackageImage(std::make_shared<MemorySource>(sections.ToString()));
}

std::string UnpackSlot(PackedFiles& files, size_t slot) {
    std::string bytes;
    files.Unpack(slot, [&](const char* data, size_t length) { bytes.append(data, length); });
    return bytes;
}

std::vector<std::string> UnpackAll(const Packed& packed) {
    const PackageImage image = Image(packed);
    std::optional<PackedFiles> files = PackedFiles::Find(image, kStream, kSizes);
    if (!files) return {};
    std::vector<std::string> unpacked;
    for (size_t slot = 0; files->Holds(slot); ++slot) unpacked.push_back(UnpackSlot(*files, slot));
    files->Finish();
    return unpacked;
}

TEST(PackedFiles, RoundTripEveryKindOfBytes) {
    const std::string random = RandomBytes(3 << 20, 1);
    // Repeats farther apart than the widest window, which cannot refer back to them.
    const std::string block = RandomBytes(1 << 20, 2);
    const std::string wide = block + std::string(size_t{1} << kPackedWindowLog, '\0') + block;
    const struct {
        const char* what;
        std::vector<std::string> files;
    } cases[] = {
        {"no files", {}},
        {"an empty file", {""}},
        {"one byte", {"x"}},
        {"incompressible", {random}},
        {"highly compressible", {std::string(5 << 20, 'z')}},
        {"larger than the window", {wide}},
        {"files that repeat each other, empty ones among them",
         {block, "", random.substr(0, 1 << 20), block, "", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's worth of bytes only at the fastest level: it takes long enough there.
        for (int level : {kFastestPackLevel, 9}) {
            if (level != kFastestPackLevel && c.files.size() == 1 &&
                c.files[0].size() == wide.size())
                continue;
            const Packed packed = Pack(c.files, level);
            EXPECT_EQ(UnpackAll(packed), c.files);
            EXPECT_EQ(Pack(c.files, level).stream, packed.stream);  // the same bytes every time
            uint64_t total = 0;
            for (const std::string& file : c.files) total += file.size();
            // Packing costs incompressible bytes only the frame's few bytes more.
            EXPECT_LE(packed.stream.size(), total + total / 1000 + 32);
        }
    }
    EXPECT_LT(Pack({std::string(5 << 20, 'z')}, 9).stream.size(), 1000u);
    // A file that repeats an earlier one costs next to nothing.
    EXPECT_LT(Pack({block, block}, 9).stream.size(), Pack({block}, 9).stream.size() + 1000);
}

TEST(PackedFiles, SlotsAskedForAgainOrSkippedUnpackTheSame) {
    const std::vector<std::string> files = {RandomBytes(1500 << 10, 3), std::string(3 << 20, 'a'),
                                            "", RandomBytes(2 << 20, 4)};
    const PackageImage image = Image(Pack(files, 3));
    std::optional<PackedFiles> packed = PackedFiles::Find(image, kStream, kSizes);
    ASSERT_TRUE(packed);
    EXPECT_EQ(UnpackSlot(*packed, 1), files[1]);  // slot 0 skipped
    EXPECT_EQ(UnpackSlot(*packed, 1), files[1]);  // again, as after Retry
    EXPECT_EQ(UnpackSlot(*packed, 0), files[0]);  // behind the stream's position
    // A writer that fails after its first chunk leaves the stream where a retry finds it.
    EXPECT_THROW(
        packed->Unpack(3, [](const char*, size_t) { throw std::runtime_error("disk full"); }),
        std::runtime_error);
    EXPECT_EQ(UnpackSlot(*packed, 3), files[3]);
    EXPECT_FALSE(packed->Holds(4));
    packed->Finish();
    EXPECT_TRUE(packed->Intact());
}

TEST(PackedFiles, FilesLeftOutOfTheStreamAreNotAskedOfIt) {
    const std::vector<std::string> inStream = {std::string(3 << 20, 'a'), RandomBytes(1000, 6)};
    Packed packed = Pack(inStream, 3);
    packed.sizes = PackedSizesPayload({kStoredPlain, inStream[0].size(), kStoredPlain,
                                       inStream[1].size(), kStoredPlain});
    const PackageImage image = Image(packed);
    std::optional<PackedFiles> files = PackedFiles::Find(image, kStream, kSizes);
    ASSERT_TRUE(files);
    for (size_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        const bool plain = slot % 2 == 0 && slot < 5;
        EXPECT_EQ(files->StoredPlain(slot), plain);
        EXPECT_EQ(files->Holds(slot), !plain && slot < 5);
    }
    EXPECT_EQ(UnpackSlot(*files, 3), inStream[1]);
    EXPECT_EQ(UnpackSlot(*files, 1), inStream[0]);
    EXPECT_EQ(UnpackSlot(*files, 2), "");
    files->Finish();
}

TEST(PayloadPacker, OnlyFilesThatShrinkAreWorthPacking) {
    const std::string noise = RandomBytes(4 << 20, 7);
    std::string text;
    while (text.size() < noise.size()) text += "line " + std::to_string(text.size()) + "\n";
    const struct {
        const char* what;
        std::string bytes;
        bool worth;
    } cases[] = {
        {"text", text, true},
        {"random bytes", noise, false},
        {"random bytes, too few to tell", noise.substr(0, 1 << 19), true},
        {"random bytes with text in their last quarter",
         noise.substr(0, 3 << 20) + text.substr(0, 1 << 20), true},
        {"random bytes just large enough to tell", noise.substr(0, 1 << 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool worth =
            WorthPacking(c.bytes.size(), [&](uint64_t offset, size_t length) {
                EXPECT_LE(offset + length, c.bytes.size());
                return c.bytes.substr(offset, length);
            });
        EXPECT_EQ(worth, c.worth);
    }
}

// A frame that asks for a window larger than a setup grants, though its bytes are few: its
// size is not told in front, so the window stays as it is set.
std::string FrameOfWideWindow(const std::string& bytes) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, kPackedWindowLog + 1);
    std::string wide(1000, '\0');
    ZSTD_outBuffer out{wide.data(), wide.size(), 0};
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
    ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    wide.resize(out.pos);
    ZSTD_frameHeader header{};
    EXPECT_EQ(ZSTD_getFrameHeader(&header, wide.data(), wide.size()), 0u);
    EXPECT_EQ(header.windowSize, uint64_t{1} << (kPackedWindowLog + 1));
    return wide;
}

TEST(PackedFiles, AnyDamageIsRefused) {
    const std::vector<std::string> files = {RandomBytes(1 << 16, 5), std::string(1 << 16, 'a')};
    const Packed packed = Pack(files, 9);
    ASSERT_EQ(UnpackAll(packed), files);
    auto stream = [&](std::string bytes) { return Packed{std::move(bytes), packed.sizes}; };
    auto sizes = [&](std::vector<uint64_t> list) {
        return Packed{packed.stream, PackedSizesPayload(list)};
    };
    std::string flipped = packed.stream;
    flipped[flipped.size() / 2] ^= 0x10;
    std::string flippedChecksum = packed.stream;
    flippedChecksum.back() ^= 0x01;

    const struct {
        const char* what;
        Packed packed;
    } cases[] = {
        {"an empty stream", stream("")},
        {"not a frame", stream("plain bytes, never packed")},
        {"cut short by a byte", stream(packed.stream.substr(0, packed.stream.size() - 1))},
        {"cut in half", stream(packed.stream.substr(0, packed.stream.size() / 2))},
        {"a byte changed", stream(flipped)},
        {"its checksum changed", stream(flippedChecksum)},
        {"a byte behind the frame", stream(packed.stream + "x")},
        {"two frames", stream(packed.stream + packed.stream)},
        {"a window too large",
         {FrameOfWideWindow(files[0].substr(0, 100)), PackedSizesPayload({100})}},
        {"sizes that fall short of the stream", sizes({1 << 16, (1 << 16) - 1})},
        {"sizes beyond the stream", sizes({1 << 16, (1 << 16) + 1})},
        {"a size missing", sizes({1 << 16})},
        {"sizes that overflow", sizes({1 << 16, UINT64_MAX - 1})},
        {"a file left out of the stream that is in it", sizes({1 << 16, kStoredPlain})},
        {"a size cut short", {packed.stream, packed.sizes.substr(1)}},
        {"no sizes", {packed.stream, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(UnpackAll(c.packed), DamagedPayload);
        const PackageImage image = Image(c.packed);
        bool intact = false;
        try {
            std::optional<PackedFiles> found = PackedFiles::Find(image, kStream, kSizes);
            intact = found && found->Intact();
        } catch (const DamagedPayload&) {
        }
        EXPECT_FALSE(intact);
    }

    // Only one of the two sections is damage too; neither is a setup without packed files.
    PackageImage onlyStream("MZA");
    AppendSection(kStream, packed.stream, onlyStream);
    EXPECT_THROW(PackedFiles::Find(onlyStream, kStream, kSizes), DamagedPayload);
    PackageImage onlySizes("MZA");
    AppendSection(kSizes, packed.sizes, onlySizes);
    EXPECT_THROW(PackedFiles::Find(onlySizes, kStream, kSizes), DamagedPayload);
    EXPECT_FALSE(PackedFiles::Find(PackageImage("MZA"), kStream, kSizes));
}

}  // namespace
}  // namespace kolvane
