#include "package/PackedPayload.h"

#include <zstd.h>

#include <algorithm>

namespace kolvane {

namespace {

constexpr size_t kOutputChunk = size_t{1} << 20;
constexpr size_t kSizeBytes = 8;

struct ContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

void Require(size_t result) {
    if (ZSTD_isError(result)) throw DamagedPayload();
}

uint64_t SizeAt(const char* bytes) {
    uint64_t size = 0;
    for (size_t i = kSizeBytes; i-- > 0;) size = size << 8 | static_cast<uint8_t>(bytes[i]);
    return size;
}

// How many of a slot's bytes the stream holds.
uint64_t InStream(uint64_t size) {
    return size == kStoredPlain ? 0 : size;
}

}  // namespace

std::string PackedSizesPayload(const std::vector<uint64_t>& sizes) {
    std::string payload;
    payload.reserve(sizes.size() * kSizeBytes);
    for (uint64_t size : sizes)
        for (size_t i = 0; i < kSizeBytes; ++i)
            payload += static_cast<char>(size >> (8 * i) & 0xFF);
    return payload;
}

// The stream's bytes, decoded forward from any position on, in chunks that stay in hand until
// the next one is decoded: a sink that fails leaves the decoder where it was.
class PackedFiles::Decoder {
  public:
    Decoder(const PackageImage& image, SectionPayload frame, SectionPayload sizes)
        : image_(image),
          frame_(frame),
          sizes_(sizes),
          context_(ZSTD_createDCtx()),
          output_(kOutputChunk, '\0') {
        if (!context_) throw std::bad_alloc();
        Require(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kPackedWindowLog));
    }

    // Where the slot starts in the stream and how many of its bytes the stream holds. Slots
    // are asked for in order, so the running sum moves on by a few sizes each time.
    std::pair<uint64_t, uint64_t> Slot(size_t slot) {
        if (slot < sumSlot_) sumSlot_ = 0, sum_ = 0;
        for (; sumSlot_ < slot; ++sumSlot_) sum_ += InStream(SizeOf(sumSlot_));
        return {sum_, InStream(SizeOf(slot))};
    }

    uint64_t SizeOf(size_t slot) const {
        char bytes[kSizeBytes];
        size_t got = 0;
        image_.ForEachChunk(
            [&](const char* chunk, size_t length) {
                std::copy_n(chunk, length, bytes + got);
                got += length;
            },
            sizes_.position + slot * kSizeBytes, kSizeBytes);
        return SizeAt(bytes);
    }

    // Hands the bytes [from, from + count) of the stream to `sink`.
    void Read(uint64_t from, uint64_t count, const PackageImage::ChunkSink& sink) {
        if (from < outputStart_) Restart();
        const uint64_t end = from + count;
        while (from < end) {
            if (from >= outputStart_ + outputLength_) {
                if (!DecodeMore()) throw DamagedPayload();  // shorter than its sizes say
                continue;
            }
            const size_t at = static_cast<size_t>(from - outputStart_);
            const size_t length =
                static_cast<size_t>(std::min<uint64_t>(outputLength_ - at, end - from));
            from += length;
            sink(output_.data() + at, length);
        }
    }

    // Decodes up to `end` and requires the frame to end, intact, exactly there.
    void ExpectEnd(uint64_t end) {
        if (end < outputStart_) Restart();
        while (outputStart_ + outputLength_ < end)
            if (!DecodeMore()) throw DamagedPayload();
        if (outputStart_ + outputLength_ > end || DecodeMore()) throw DamagedPayload();
    }

  private:
    void Restart() {
        Require(ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only));
        input_.clear();
        inputAt_ = 0;
        frameRead_ = 0;
        outputStart_ = 0;
        outputLength_ = 0;
        remaining_ = 1;
    }

    // Replaces the chunk in hand by the next one; false when the frame ended before it.
    bool DecodeMore() {
        outputStart_ += outputLength_;
        outputLength_ = 0;
        while (outputLength_ == 0) {
            if (remaining_ == 0) {
                // Anything behind the frame is more than one frame.
                if (inputAt_ < input_.size() || frameRead_ < frame_.length) throw DamagedPayload();
                return false;
            }
            if (inputAt_ == input_.size() && frameRead_ < frame_.length) ReadInput();
            ZSTD_inBuffer in{input_.data(), input_.size(), inputAt_};
            ZSTD_outBuffer out{output_.data(), output_.size(), 0};
            remaining_ = ZSTD_decompressStream(context_.get(), &out, &in);
            Require(remaining_);
            const bool stuck = out.pos == 0 && in.pos == inputAt_;
            inputAt_ = in.pos;
            outputLength_ = out.pos;
            if (stuck && remaining_ != 0) throw DamagedPayload();  // cut short
        }
        return true;
    }

    void ReadInput() {
        const uint64_t length =
            std::min<uint64_t>(PackageImage::kReadChunk, frame_.length - frameRead_);
        input_.clear();
        image_.ForEachChunk([&](const char* bytes, size_t size) { input_.append(bytes, size); },
                            frame_.position + frameRead_, length);
        frameRead_ += length;
        inputAt_ = 0;
    }

    const PackageImage& image_;
    const SectionPayload frame_;
    const SectionPayload sizes_;
    const std::unique_ptr<ZSTD_DCtx, ContextDeleter> context_;
    std::string input_;
    size_t inputAt_ = 0;
    uint64_t frameRead_ = 0;  // of the frame, into input_ so far
    std::string output_;
    size_t outputLength_ = 0;
    uint64_t outputStart_ = 0;  // the stream position of output_'s first byte
    size_t remaining_ = 1;      // what the decoder said it has left: 0 once the frame ended
    size_t sumSlot_ = 0;        // the slot that sum_ reaches
    uint64_t sum_ = 0;
};

std::optional<PackedFiles> PackedFiles::Find(const PackageImage& image,
                                             std::string_view streamSection,
                                             std::string_view sizesSection) {
    const std::optional<SectionPayload> stream = FindSection(image, streamSection);
    const std::optional<SectionPayload> sizes = FindSection(image, sizesSection);
    if (!stream && !sizes) return std::nullopt;
    if (!stream || !sizes || sizes->length % kSizeBytes != 0) throw DamagedPayload();
    auto decoder = std::make_unique<Decoder>(image, *stream, *sizes);
    // The sizes are read from the image as the slots are asked for; their total, which
    // may not overflow, is the stream's length.
    const size_t count = static_cast<size_t>(sizes->length / kSizeBytes);
    uint64_t total = 0;
    std::string carry;
    image.ForEachChunk(
        [&](const char* bytes, size_t length) {
            while (length > 0) {
                const size_t taken = std::min(length, kSizeBytes - carry.size());
                carry.append(bytes, taken);
                bytes += taken;
                length -= taken;
                if (carry.size() < kSizeBytes) continue;
                const uint64_t size = InStream(SizeAt(carry.data()));
                if (size > UINT64_MAX - total) throw DamagedPayload();
                total += size;
                carry.clear();
            }
        },
        sizes->position, sizes->length);
    return PackedFiles(count, total, std::move(decoder));
}

PackedFiles::PackedFiles(size_t count, uint64_t total, std::unique_ptr<Decoder> decoder)
    : count_(count), total_(total), decoder_(std::move(decoder)) {}
PackedFiles::PackedFiles(PackedFiles&&) noexcept = default;
PackedFiles& PackedFiles::operator=(PackedFiles&&) noexcept = default;
PackedFiles::~PackedFiles() = default;

bool PackedFiles::StoredPlain(size_t slot) const {
    return slot < count_ && decoder_->SizeOf(slot) == kStoredPlain;
}

void PackedFiles::Unpack(size_t slot, const PackageImage::ChunkSink& sink) {
    const auto [offset, size] = decoder_->Slot(slot);
    decoder_->Read(offset, size, sink);
}

void PackedFiles::Finish() {
    decoder_->ExpectEnd(total_);
}

bool PackedFiles::Intact() {
    try {
        decoder_->ExpectEnd(total_);
        return true;
    } catch (const DamagedPayload&) {
        return false;
    }
}

}  // namespace kolvane
