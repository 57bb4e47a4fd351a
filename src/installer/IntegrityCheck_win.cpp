#include "installer/IntegrityCheck_win.h"

#include <algorithm>
#include <exception>

#include "package/PackageImage.h"

namespace kolvane {

namespace {

// Pages of the buffer count in the working set only once a read fills them, so it is not
// cleared first; the size is the one every pass over the program's file uses.
constexpr size_t kReadChunk = PackageImage::kReadChunk;

// The stop flag is looked at between reads; a stopped check's result means nothing.
Integrity CheckSource(const ByteSource& source, const std::atomic<bool>& stop) {
    ChecksumVerifier verifier;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
    try {
        for (uint64_t at = 0; at < source.Size() && !stop;) {
            const size_t chunk =
                static_cast<size_t>(std::min<uint64_t>(kReadChunk, source.Size() - at));
            source.Read(at, buffer.get(), chunk);
            verifier.Add(buffer.get(), chunk);
            at += chunk;
        }
    } catch (const std::exception&) {
        return Integrity::Damaged;
    }
    return verifier.Result();
}

}  // namespace

IntegrityCheck::~IntegrityCheck() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void IntegrityCheck::Start(const std::string& path) {
    try {
        Start(OpenFileSource(path));
    } catch (const std::exception&) {
        result_ = Integrity::Damaged;
        done_ = true;
    }
}

void IntegrityCheck::Start(std::shared_ptr<const ByteSource> source) {
    worker_ = std::thread([this, source = std::move(source)] {
        result_ = CheckSource(*source, stop_);
        done_ = true;
    });
}

Integrity IntegrityCheck::Result() {
    if (worker_.joinable()) worker_.join();
    return result_;
}

}  // namespace kolvane
