#include "package/PackedPayload.h"

#include <zstd.h>

#include <memory>
#include <string>

namespace kolvane {

namespace {

constexpr size_t kOutputChunk = size_t{1} << 20;

struct ContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

void Require(size_t result) {
    if (ZSTD_isError(result)) throw DamagedPayload();
}

}  // namespace

void UnpackPayload(const PackageImage& image, SectionPayload payload,
                   const PackageImage::ChunkSink& sink) {
    const std::unique_ptr<ZSTD_DCtx, ContextDeleter> context(ZSTD_createDCtx());
    if (!context) throw std::bad_alloc();
    Require(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPackedWindowLog));
    std::string output(kOutputChunk, '\0');
    // What the last call left to do: nonzero until the frame ended, and anything after it
    // is more than one frame.
    size_t remaining = 1;
    image.ForEachChunk(
        [&](const char* bytes, size_t length) {
            ZSTD_inBuffer in{bytes, length, 0};
            while (in.pos < in.size) {
                if (remaining == 0) throw DamagedPayload();
                ZSTD_outBuffer out{output.data(), output.size(), 0};
                remaining = ZSTD_decompressStream(context.get(), &out, &in);
                Require(remaining);
                if (out.pos > 0) sink(output.data(), out.pos);
            }
        },
        payload.position, payload.length);
    // The decoder may still hold decoded bytes that did not fit the last output chunk.
    while (remaining != 0) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        remaining = ZSTD_decompressStream(context.get(), &out, &in);
        Require(remaining);
        if (out.pos == 0 && remaining != 0) throw DamagedPayload();  // cut short
        if (out.pos > 0) sink(output.data(), out.pos);
    }
}

bool PayloadUnpacks(const PackageImage& image, SectionPayload payload) {
    try {
        UnpackPayload(image, payload, [](const char*, size_t) {});
        return true;
    } catch (const DamagedPayload&) {
        return false;
    }
}

}  // namespace kolvane
