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

std::string PackPayload(PayloadSource& source, uint64_t size, int level) {
    const std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    if (!context) throw std::bad_alloc();
    ZSTD_CCtx* const cctx = context.get();
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level));
    Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1));
    // The strongest levels would ask a setup for a larger window than it grants.
    if (ZSTD_getCParams(level, size, 0).windowLog > kPackedWindowLog)
        Require(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kPackedWindowLog));
    Require(ZSTD_CCtx_setPledgedSrcSize(cctx, size));

    std::string packed;
    std::string chunk(ZSTD_CStreamOutSize(), '\0');
    auto run = [&](std::string_view piece, ZSTD_EndDirective directive) {
        ZSTD_inBuffer in{piece.data(), piece.size(), 0};
        for (;;) {
            ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
            const size_t left = ZSTD_compressStream2(cctx, &out, &in, directive);
            Require(left);
            packed.append(chunk.data(), out.pos);
            if (directive == ZSTD_e_end ? left == 0 : in.pos == in.size) return;
        }
    };
    std::string scratch;
    for (std::string_view piece = source.Next(scratch); !piece.empty(); piece = source.Next(scratch))
        run(piece, ZSTD_e_continue);
    run({}, ZSTD_e_end);
    return packed;
}

PackingAhead::PackingAhead(std::function<PackedFile(size_t)> pack, size_t count)
    : pack_(std::move(pack)), count_(count),
      ahead_(std::max<size_t>(1, std::thread::hardware_concurrency())) {}

PackedFile PackingAhead::Take(size_t slot) {
    while (started_ < count_ && started_ < slot + ahead_)
        pending_.push_back(std::async(std::launch::async, pack_, started_++));
    PackedFile packed = pending_.front().get();
    pending_.pop_front();
    return packed;
}

}  // namespace kolvane
