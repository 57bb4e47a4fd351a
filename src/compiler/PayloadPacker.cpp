#include "compiler/PayloadPacker.h"

// The window of a level is asked for before compressing; the library is linked statically.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "package/PackedPayload.h"

namespace kolvane {

namespace {

struct ContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

void Require(size_t result) {
    if (ZSTD_isError(result))
        throw std::runtime_error(std::string("compression failed: ") + ZSTD_getErrorName(result));
}

}  // namespace

bool WorthPacking(uint64_t size, const SampleReader& read) {
    // Smaller files cost a setup little either way, and a few samples tell less of them.
    constexpr uint64_t kAlwaysPacked = uint64_t{1} << 20;
    constexpr size_t kSample = size_t{128} << 10;
    constexpr uint64_t kSamples = 4;  // spread from the file's start to its end
    if (size < kAlwaysPacked) return true;
    std::string samples;
    for (uint64_t i = 0; i < kSamples; ++i)
        samples += read((size - kSample) / (kSamples - 1) * i, kSample);
    std::string packed(ZSTD_compressBound(samples.size()), '\0');
    const size_t length = ZSTD_compress(packed.data(), packed.size(), samples.data(),
                                        samples.size(), kFastestPackLevel);
    Require(length);
    // Less than 3 per cent off at the fastest level leaves little for the strongest.
    return length < samples.size() / 100 * 97;
}

std::vector<uint64_t> PackPayloads(const std::vector<PayloadSource*>& sources, uint64_t total,
                                   int level, const ChunkSink& sink,
                                   const ProgressReport& progress) {
    const std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    if (!context) throw std::bad_alloc();
    ZSTD_CCtx* const cctx = context.get();
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level));
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1));
    // The widest window a setup grants, searched for long repeats too: the files of a product
    // repeat each other farther apart than a level's own window reaches. A smaller stream
    // gets a window of its size.
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kPackedWindowLog));
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1));
    // Workers cut the stream into the same jobs whatever their number, so the stream does
    // not depend on the machine.
    Require(ZSTD_CCtx_setParameter(
        cctx, ZSTD_c_nbWorkers,
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))));
    Require(ZSTD_CCtx_setPledgedSrcSize(cctx, total));

    std::string chunk(ZSTD_CStreamOutSize(), '\0');
    auto run = [&](std::string_view piece, ZSTD_EndDirective directive) {
        ZSTD_inBuffer in{piece.data(), piece.size(), 0};
        for (;;) {
            ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
            const size_t left = ZSTD_compressStream2(cctx, &out, &in, directive);
            Require(left);
            if (out.pos > 0) sink(chunk.data(), out.pos);
            if (directive == ZSTD_e_end ? left == 0 : in.pos == in.size) return;
        }
    };
    std::vector<uint64_t> sizes;
    uint64_t read = 0;
    std::string scratch;
    for (PayloadSource* source : sources) {
        uint64_t size = 0;
        for (std::string_view piece = source->Next(scratch); !piece.empty();
             piece = source->Next(scratch)) {
            run(piece, ZSTD_e_continue);
            size += piece.size();
            read += piece.size();
            if (progress) progress(read);
        }
        sizes.push_back(size);
    }
    if (read != total) throw std::runtime_error("the project's files changed while they were read");
    run({}, ZSTD_e_end);
    return sizes;
}

}  // namespace kolvane
