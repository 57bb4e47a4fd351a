// Arbitrary images and names through the section store, step by step, against a model that
// is nothing but plain searches over one std::string. After every step the image must hold
// exactly the model's bytes and every lookup must give the model's answer, whether the
// image lies in memory, refers to a read-only source, or to a file; and whether the input
// stands at its start or straddles the edge of the store's read window.
//
// Packed files are unpacked from the store too, slot by slot, and must give what the
// compression library's one-shot decoder makes of the model's stream, cut at the model's
// sizes; or be refused when that is no single whole frame within a setup's window, or the
// sizes do not add up to it.
//
// Input: a mode byte, the image's length (two bytes) and bytes, then steps of an operation
// byte followed by its arguments, until the input ends.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The frame-level questions of the model are the library's advanced ones; it is linked statically.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "FuzzTempFile.h"
#include "package/Markers.h"
#include "package/PackedPayload.h"
#include "package/Sections.h"

using namespace kolvane;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The input, read from its front; past its end everything reads as zero or empty.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Number(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
        return value;
    }
    std::string Bytes(size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A source over bytes in memory that checks every read the image makes.
class CheckedSource : public ByteSource {
  public:
    explicit CheckedSource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, char* to, size_t length) const override {
        Check(offset <= bytes_.size() && length <= bytes_.size() - offset);
        std::memcpy(to, bytes_.data() + offset, length);
    }

  private:
    std::string bytes_;
};

// The model.
std::optional<SectionPayload> ModelFind(const std::string& image, std::string_view name) {
    const std::string start = SectionStartMarker(name);
    const size_t p = image.find(start);
    if (p == std::string::npos) return std::nullopt;
    const size_t q = image.find(SectionEndMarker(name));
    const size_t payload = p + start.size();
    if (q != std::string::npos && q >= payload) return SectionPayload{payload, q - payload};
    return SectionPayload{payload, 0};
}

bool ModelDelete(std::string& image, std::string_view name) {
    const size_t p = image.find(SectionStartMarker(name));
    const std::string end = SectionEndMarker(name);
    const size_t q = image.find(end);
    if (p == std::string::npos || q == std::string::npos || q + end.size() <= p) return false;
    image.erase(p, q + end.size() - p);
    return true;
}

// Names the program uses, names that share beginnings, and names longer than the bytes the
// store keeps with each marker.
const std::vector<std::string> kNames = {"jpg0",
                                         "JPG0",
                                         "jpg1",
                                         "YourFile1",
                                         "YourFile10",
                                         "YourFile",
                                         "YourFileName1",
                                         "scriptFile0",
                                         "ScriptFileName0",
                                         "license0",
                                         "PackedFiles",
                                         "PackedSizes",
                                         "a",
                                         "A1",
                                         "\xB6",
                                         "SO!#",
                                         "ALongerNameThanTheIndexedBytesHold",
                                         "ALongerNameThanTheIndexedBytesHold1",
                                         std::string(31, 'N'),
                                         std::string(32, 'N')};

// A name: one of the list, one spelled out by the input, or the bytes behind a marker
// prefix that stands in the image.
std::string NextName(Input& in, const std::string& model) {
    const uint8_t how = in.Byte();
    switch (how % 3) {
        case 0:
            return kNames[in.Byte() % kNames.size()];
        case 1:
            return in.Bytes(in.Byte() % 48);
        default: {
            std::vector<size_t> prefixes;
            for (size_t at = model.find("O!#"); at != std::string::npos;
                 at = model.find("O!#", at + 1))
                if (at > 0) prefixes.push_back(at + 3);
            if (prefixes.empty()) return "a";
            const size_t from = prefixes[in.Byte() % prefixes.size()];
            std::string name = model.substr(from, 1 + in.Byte() % 40);
            // Without its 0xB6 and in mixed case, as callers name sections.
            if (const size_t mark = name.find('\xB6'); mark != std::string::npos && mark > 0)
                name.resize(mark);
            if (how & 0x80)
                for (char& c : name)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return name;
        }
    }
}

// Payloads and raw bytes: marker pieces, so that appends form and complete markers.
std::string NextBytes(Input& in) {
    static const std::string pieces[] = {"SO!#", "EO!#", "S", "O!", "#", "\xB6", "1", "x"};
    std::string bytes;
    for (uint8_t count = in.Byte() % 8; count > 0; --count) {
        const uint8_t what = in.Byte();
        if (what < 0x80)
            bytes += pieces[what % std::size(pieces)];
        else
            bytes += in.Bytes(what % 16);
    }
    return bytes;
}

// A frame of the input's bytes, as the compiler packs them; a byte of it may be changed.
std::string NextFrame(Input& in) {
    const std::string bytes = in.Bytes(in.Number(2) % 2048);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1 + in.Byte() % 5);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, in.Byte() & 1);
    std::string frame(ZSTD_compressBound(bytes.size()), '\0');
    const size_t size = ZSTD_compress2(context, frame.data(), frame.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    Check(!ZSTD_isError(size));
    frame.resize(size);
    const uint8_t change = in.Byte();
    if (change & 1) frame[in.Number(2) % frame.size()] ^= static_cast<char>(change);
    return frame;
}

// The model of unpacking: one whole frame within the window, which the one-shot decoder takes.
// Frames that would unpack to more than kLargest bytes are left out (nothing when so).
std::optional<std::optional<std::string>> ModelUnpack(const std::string& payload) {
    constexpr unsigned long long kLargest = 1 << 24;
    const unsigned long long bound = ZSTD_decompressBound(payload.data(), payload.size());
    if (bound != ZSTD_CONTENTSIZE_ERROR && bound > kLargest) return std::nullopt;
    const size_t frameSize = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
    ZSTD_frameHeader header{};
    if (ZSTD_isError(frameSize) || frameSize != payload.size() || bound == ZSTD_CONTENTSIZE_ERROR ||
        ZSTD_getFrameHeader(&header, payload.data(), payload.size()) != 0 ||
        header.windowSize > uint64_t{1} << kPackedWindowLog)
        return std::optional<std::string>();
    std::string bytes(bound, '\0');
    const size_t size = ZSTD_decompress(bytes.data(), bytes.size(), payload.data(), payload.size());
    if (ZSTD_isError(size)) return std::optional<std::string>();
    bytes.resize(size);
    return std::optional<std::string>(bytes);
}

// Sizes of slots, as the compiler writes them: a few small ones, or one of any size, or the
// mark of a file left out of the stream.
std::string NextSizes(Input& in) {
    std::vector<uint64_t> sizes;
    for (uint8_t count = in.Byte() % 6; count > 0; --count)
        sizes.push_back(in.Byte() & 0x80 ? UINT64_MAX - in.Byte() % 4 : in.Number(2) % 3000);
    std::string payload = PackedSizesPayload(sizes);
    if (in.Byte() == 0xFF && !payload.empty()) payload.pop_back();
    return payload;
}

// The model of packed files: the stream unpacked whole, cut into the slots the sizes give,
// nothing for a slot stored plain; nothing (inside) when they are damaged. Left out (nothing)
// when the stream is left out.
std::optional<std::optional<std::vector<std::optional<std::string>>>> ModelUnpackFiles(
    const std::string& model, std::string_view streamName, std::string_view sizesName) {
    using Slots = std::optional<std::vector<std::optional<std::string>>>;
    const auto stream = ModelFind(model, streamName), sizes = ModelFind(model, sizesName);
    if (!stream || !sizes || sizes->length % 8 != 0) return Slots();
    std::vector<uint64_t> sizeList;
    uint64_t total = 0;
    for (uint64_t at = 0; at < sizes->length; at += 8) {
        uint64_t size = 0;
        for (int i = 7; i >= 0; --i)
            size = size << 8 | static_cast<uint8_t>(model[sizes->position + at + i]);
        sizeList.push_back(size);
        if (size == UINT64_MAX) continue;
        if (size > UINT64_MAX - total) return Slots();
        total += size;
    }
    const auto unpacked = ModelUnpack(model.substr(stream->position, stream->length));
    if (!unpacked) return std::nullopt;
    if (!*unpacked || (*unpacked)->size() != total) return Slots();
    std::vector<std::optional<std::string>> slots;
    uint64_t offset = 0;
    for (uint64_t size : sizeList) {
        if (size == UINT64_MAX) {
            slots.emplace_back();
            continue;
        }
        slots.push_back((*unpacked)->substr(offset, size));
        offset += size;
    }
    return Slots(slots);
}

void CheckWhole(const PackageImage& image, const std::string& model) {
    Check(image.Size() == model.size());
    Check(image.ToString() == model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kolvane::fuzz::ScratchPath("store");
    Input in(data, size);
    const uint8_t mode = in.Byte();
    std::string model = in.Bytes(in.Number(2));
    if (mode & 0x80) {
        // The input's bytes start just before the end of the first read window, or the second.
        const size_t windows = 1 + (mode >> 6 & 1);
        model.insert(0, windows * PackageImage::kReadChunk - (mode & 0x1F), 'z');
    }

    PackageImage image;
    switch (mode % 3) {
        case 0:
            image.Assign(model);
            break;
        case 1:
            image.Assign(std::make_shared<CheckedSource>(model));
            break;
        default:
            kolvane::fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(model.data()),
                                     model.size());
            image.Assign(OpenFileSource(path));
            break;
    }
    // Comparing the whole image after every step costs too much for the large ones.
    const bool small = model.size() <= 4096;

    while (!in.Done()) {
        const uint8_t operation = in.Byte();
        switch (operation % 12) {
            case 0: {
                const std::string name = NextName(in, model);
                const auto found = FindSection(image, name);
                const auto expected = ModelFind(model, name);
                Check(found.has_value() == expected.has_value());
                if (found)
                    Check(found->position == expected->position &&
                          found->length == expected->length);
                break;
            }
            case 1: {
                const std::string name = NextName(in, model);
                std::string got = "untouched";
                const bool present = ExtractSection(image, name, got);
                const auto expected = ModelFind(model, name);
                Check(present == expected.has_value());
                Check(got == (expected ? model.substr(expected->position, expected->length)
                                       : "untouched"));
                break;
            }
            case 2: {
                const std::string name = NextName(in, model);
                std::string payload = NextBytes(in);
                if (!name.empty())
                    model += SectionStartMarker(name) + payload + SectionEndMarker(name);
                AppendSection(name, std::move(payload), image);
                break;
            }
            case 3: {
                const std::string name = NextName(in, model);
                DeleteSection(name, image);
                ModelDelete(model, name);
                break;
            }
            case 4: {
                const std::string name = NextName(in, model);
                bool removed = false;
                while (ModelDelete(model, name)) removed = true;
                Check(RemoveSections(name, image) == removed);
                break;
            }
            case 5: {
                // Positions anywhere, also past the end; counts of any size.
                const uint64_t pos = in.Number(3) % (model.size() + 2);
                const uint64_t count = operation & 0x80 ? UINT64_MAX - in.Byte() : in.Number(2);
                image.Erase(pos, count);
                if (pos < model.size() && count > 0) model.erase(pos, count);
                break;
            }
            case 6: {
                if (model.empty()) break;
                const uint64_t pos = in.Number(3) % model.size();
                const uint8_t value = in.Byte();
                image.SetByte(pos, value);
                model[pos] = static_cast<char>(value);
                Check(image.ByteAt(pos) == value);
                break;
            }
            case 7: {
                std::string bytes = NextBytes(in);
                model += bytes;
                image.Append(std::move(bytes));
                break;
            }
            case 8: {
                const MarkerKind kind = operation & 0x80 ? MarkerKind::End : MarkerKind::Start;
                const std::string rest = NextName(in, model);
                const auto found = image.FindFirst(kind, rest);
                const size_t expected =
                    model.find((kind == MarkerKind::Start ? StartPrefix() : EndPrefix()) + rest);
                Check(found ? *found == expected : expected == std::string::npos);
                break;
            }
            case 9: {
                const std::string name = NextName(in, model);
                std::string payload = operation & 0x80 ? NextSizes(in) : NextFrame(in);
                if (!name.empty())
                    model += SectionStartMarker(name) + payload + SectionEndMarker(name);
                AppendSection(name, std::move(payload), image);
                break;
            }
            case 10: {
                const std::string streamName = NextName(in, model), sizesName = NextName(in, model);
                const bool none = !ModelFind(model, streamName) && !ModelFind(model, sizesName);
                const auto expected = ModelUnpackFiles(model, streamName, sizesName);
                if (!expected) break;
                const std::optional<std::vector<std::optional<std::string>>>& slots = *expected;
                // Slots asked for in the input's order: skipped, again, or behind the last.
                std::vector<size_t> asked;
                for (uint8_t count = in.Byte() % 5; count > 0; --count)
                    asked.push_back(in.Byte() % 8);
                bool intact = true;
                try {
                    std::optional<PackedFiles> files =
                        PackedFiles::Find(image, streamName, sizesName);
                    Check(files.has_value() != none);
                    if (!files) break;
                    for (size_t slot : asked) {
                        if (slots) {
                            const bool held = slot < slots->size() && slots->at(slot);
                            Check(files->Holds(slot) == held);
                            Check(files->StoredPlain(slot) == (slot < slots->size() && !held));
                        }
                        if (!files->Holds(slot)) continue;
                        std::string got;
                        files->Unpack(slot, [&](const char* bytes, size_t length) {
                            got.append(bytes, length);
                        });
                        if (slots) Check(got == slots->at(slot));
                    }
                    files->Finish();
                } catch (const DamagedPayload&) {
                    intact = false;
                }
                Check(intact == slots.has_value());
                break;
            }
            default: {
                const uint64_t from = in.Number(3) % (model.size() + 2);
                const uint64_t count = operation & 0x80 ? UINT64_MAX : in.Number(2);
                std::string chunks;
                image.ForEachChunk(
                    [&](const char* bytes, size_t length) { chunks.append(bytes, length); }, from,
                    count);
                Check(chunks == (from < model.size() ? model.substr(from, count) : std::string()));
                Check(image.Substr(from, count) == chunks);
                break;
            }
        }
        Check(image.Size() == model.size());
        if (small) CheckWhole(image, model);
    }
    CheckWhole(image, model);
    return 0;
}
