#include "package/PackageImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "package/Markers.h"
#include "package/PrefixScan.h"

namespace kolvane {

namespace {

uint64_t Below(uint64_t pos, uint64_t distance) {
    return pos >= distance ? pos - distance : 0;
}

// A byte count that must fit in memory; a 32-bit process cannot hold gigabytes at once.
size_t InMemory(uint64_t count) {
    if (count != static_cast<size_t>(count))
        throw std::length_error("The data is too large to hold in memory.");
    return static_cast<size_t>(count);
}

// Passes over a source read through a buffer of about kReadChunk bytes. A block that size is
// fresh pages from the system each time it is allocated, and under Wine filling them costs a
// third more than the copy itself (writing out a 200-file package: 0.54 s against 0.42 s), so
// passes share one buffer. A pass that finds it in use, on another thread or inside another
// pass, takes one of its own.
struct SharedReadBuffer {
    std::atomic<bool> busy{false};
    std::unique_ptr<char[]> bytes;  // made by the first pass that borrows it
};
// Never destroyed: a background scan may still read into it while the program ends.
SharedReadBuffer& sharedReadBuffer = *new SharedReadBuffer;

class ReadBuffer {
  public:
    static constexpr size_t kSize = PackageImage::kReadChunk + 64;

    ReadBuffer() : borrowed_(!sharedReadBuffer.busy.exchange(true)) {
        if (!borrowed_) {
            own_.reset(new char[kSize]);
            return;
        }
        if (!sharedReadBuffer.bytes) sharedReadBuffer.bytes.reset(new char[kSize]);
    }
    ~ReadBuffer() {
        if (borrowed_) sharedReadBuffer.busy = false;
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    char* Data() const { return borrowed_ ? sharedReadBuffer.bytes.get() : own_.get(); }

  private:
    bool borrowed_;
    std::unique_ptr<char[]> own_;
};

}  // namespace

void PackageImage::Assign(std::string bytes) {
    scanStop_.reset();
    pendingIndex_ = {};
    source_.reset();
    buffers_.clear();
    pieces_.clear();
    pieceLift_ = 0;
    starts_.Clear();
    ends_.Clear();
    size_ = 0;
    Append(std::move(bytes));
}

void PackageImage::Assign(std::shared_ptr<const ByteSource> source) {
    Clear();
    if (!source || source->Size() == 0) return;
    source_ = std::move(source);
    size_ = source_->Size();
    pieces_.push_back({kSource, 0, size_, 0});
    if (size_ < kBackgroundIndexFrom) {
        IndexMarkersIn(0, size_);
        return;
    }
    // The scan reads the source, which is never written, and nothing of the image itself. Its
    // two halves run side by side: a program making its windows leaves the processors idle
    // much of the time, waiting for the window system.
    scanStop_ = std::make_unique<ScanStop>();
    pendingIndex_ =
        std::async(std::launch::async, [source = source_, size = size_, stop = scanStop_->flag] {
            const ReadAt read = [&source](uint64_t pos, char* to, size_t length) {
                source->Read(pos, to, length);
            };
            const uint64_t half = size / 2;
            auto back = std::async(std::launch::async, [&] {
                return ScanForMarkers(half, size, size, read, stop.get());
            });
            FoundMarkers found = ScanForMarkers(0, half, size, read, stop.get());
            FoundMarkers rest = back.get();
            found.starts.insert(found.starts.end(), rest.starts.begin(), rest.starts.end());
            found.ends.insert(found.ends.end(), rest.ends.begin(), rest.ends.end());
            return found;
        }).share();
}

void PackageImage::WaitForIndex() const {
    if (!pendingIndex_.valid()) return;
    // A failed scan stays pending: every later call throws its error again.
    AddToIndex(0, pendingIndex_.get());
    pendingIndex_ = {};
}

PackageImage::Location PackageImage::Locate(uint64_t pos) const {
    const uint64_t key = pos + pieceLift_;
    const auto next = std::upper_bound(pieces_.begin(), pieces_.end(), key,
                                       [](uint64_t k, const Piece& piece) { return k < piece.key; });
    const size_t piece = static_cast<size_t>(next - pieces_.begin()) - 1;
    return {piece, key - pieces_[piece].key};
}

uint8_t PackageImage::ByteAt(uint64_t pos) const {
    char byte;
    CopyOut(pos, 1, &byte);
    return static_cast<uint8_t>(byte);
}

void PackageImage::SetByte(uint64_t pos, uint8_t value) {
    WaitForIndex();
    const Location at = Locate(pos);
    if (pieces_[at.piece].buffer == kSource) {
        // The source is never written: the byte gets a buffer of its own.
        const size_t piece = SplitAt(pos);
        SplitAt(pos + 1);
        pieces_[piece].buffer = buffers_.size();
        pieces_[piece].offset = 0;
        buffers_.emplace_back(1, static_cast<char>(value));
    } else {
        const Piece& piece = pieces_[at.piece];
        buffers_[piece.buffer][piece.offset + at.offset] = static_cast<char>(value);
    }
    ReindexChanged(pos, pos + 1);
}

void PackageImage::Append(std::string bytes) {
    if (bytes.empty()) return;
    WaitForIndex();
    const uint64_t oldSize = size_;
    pieces_.push_back({buffers_.size(), 0, bytes.size(), oldSize + pieceLift_});
    size_ += bytes.size();
    buffers_.push_back(std::move(bytes));
    // A marker may begin in the last bytes of the old image, and a name there go on in the new
    // ones.
    ReindexChanged(oldSize, size_);
}

size_t PackageImage::SplitAt(uint64_t pos) {
    if (pos >= size_) return pieces_.size();
    Location at = Locate(pos);
    if (at.offset == 0) return at.piece;
    Piece& left = pieces_[at.piece];
    const Piece right{left.buffer, left.offset + at.offset, left.length - at.offset,
                      pos + pieceLift_};
    left.length = at.offset;
    pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(at.piece) + 1, right);
    return at.piece + 1;
}

void PackageImage::ErasePieces(size_t first, size_t last, uint64_t count) {
    for (size_t i = first; i < last; ++i) {
        const Piece& piece = pieces_[i];
        // No other piece refers to a buffer that this one covers whole.
        if (piece.buffer != kSource && piece.offset == 0 &&
            piece.length == buffers_[piece.buffer].size())
            std::string().swap(buffers_[piece.buffer]);
    }
    if (pieces_.size() - last <= first) {
        for (size_t i = last; i < pieces_.size(); ++i) pieces_[i].key -= count;
    } else {
        for (size_t i = 0; i < first; ++i) pieces_[i].key += count;
        pieceLift_ += count;
    }
    // A deque moves the shorter side too.
    pieces_.erase(pieces_.begin() + static_cast<ptrdiff_t>(first),
                  pieces_.begin() + static_cast<ptrdiff_t>(last));
}

void PackageImage::Erase(uint64_t pos, uint64_t count) {
    if (pos >= size_ || count == 0) return;
    WaitForIndex();
    count = std::min(count, size_ - pos);
    const size_t first = SplitAt(pos);
    ErasePieces(first, SplitAt(pos + count), count);

    const uint64_t junction = Below(pos, kPrefixLength + kNameBytes - 1);
    ForgetMarkersIn(junction, pos + count);
    for (MarkerList* list : {&starts_, &ends_})
        list->MoveBack(list->FirstAtOrAfter(pos + count), count);
    size_ -= count;
    // Bytes that were apart now stand side by side and may form a marker or a name.
    IndexMarkersIn(junction, pos);
}

std::string PackageImage::Substr(uint64_t pos, uint64_t count) const {
    if (pos >= size_) return {};
    count = std::min(count, size_ - pos);
    std::string out(InMemory(count), '\0');
    CopyOut(pos, count, out.data());
    return out;
}

void PackageImage::CopyOut(uint64_t pos, uint64_t count, char* to) const {
    if (count == 0) return;
    const Location at = Locate(pos);
    for (size_t i = at.piece; count > 0; ++i) {
        const Piece& piece = pieces_[i];
        const uint64_t skip = i == at.piece ? at.offset : 0;
        const size_t take = static_cast<size_t>(std::min(count, piece.length - skip));
        if (piece.buffer == kSource)
            source_->Read(piece.offset + skip, to, take);
        else
            std::memcpy(to, buffers_[piece.buffer].data() + piece.offset + skip, take);
        to += take;
        count -= take;
    }
}

void PackageImage::ForEachChunk(const ChunkSink& sink, uint64_t from, uint64_t count) const {
    if (from >= size_) return;
    count = std::min(count, size_ - from);
    std::optional<ReadBuffer> buffer;  // for source ranges, taken when the first one comes
    const Location at = Locate(from);
    for (size_t i = at.piece; count > 0; ++i) {
        const Piece& piece = pieces_[i];
        const uint64_t skip = i == at.piece ? at.offset : 0;
        uint64_t take = std::min(count, piece.length - skip);
        if (piece.buffer != kSource) {
            sink(buffers_[piece.buffer].data() + piece.offset + skip, static_cast<size_t>(take));
            count -= take;
            continue;
        }
        if (!buffer) buffer.emplace();
        count -= take;
        for (uint64_t offset = piece.offset + skip; take > 0;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(take, kReadChunk));
            source_->Read(offset, buffer->Data(), chunk);
            sink(buffer->Data(), chunk);
            offset += chunk;
            take -= chunk;
        }
    }
}

bool PackageImage::MatchesAt(uint64_t pos, std::string_view bytes) const {
    if (pos > size_ || bytes.size() > size_ - pos) return false;
    std::string here(bytes.size(), '\0');
    CopyOut(pos, bytes.size(), here.data());
    return here == bytes;
}

bool PackageImage::Follows(const Marker& marker, std::string_view rest) const {
    const std::string_view name(marker.name.data(), marker.nameLength);
    if (rest.size() <= name.size()) return name.starts_with(rest);
    // A longer rest goes on behind the indexed bytes, unless the image ends there.
    return name.size() == kNameBytes && rest.starts_with(name) &&
           MatchesAt(marker.position + kPrefixLength + kNameBytes, rest.substr(kNameBytes));
}

std::optional<uint64_t> PackageImage::FindFirst(MarkerKind kind, std::string_view rest) const {
    WaitForIndex();
    // Only a marker whose indexed bytes begin with the rest's first ones can match.
    return (kind == MarkerKind::Start ? starts_ : ends_)
        .First(rest.substr(0, kNameBytes),
               [&](const Marker& marker) { return Follows(marker, rest); });
}

void PackageImage::ForgetMarkersIn(uint64_t from, uint64_t to) {
    for (MarkerList* list : {&starts_, &ends_})
        list->Erase(list->FirstAtOrAfter(from), list->FirstAtOrAfter(to));
}

void PackageImage::ReindexChanged(uint64_t from, uint64_t to) {
    const uint64_t first = Below(from, kPrefixLength + kNameBytes - 1);
    ForgetMarkersIn(first, to);
    IndexMarkersIn(first, to);
}

void PackageImage::IndexMarkersIn(uint64_t from, uint64_t to) {
    to = std::min(to, size_);
    if (from >= to) return;
    AddToIndex(from,
               ScanForMarkers(from, to, size_, [this](uint64_t pos, char* into, size_t length) {
                   CopyOut(pos, length, into);
               }));
}

void PackageImage::AddToIndex(uint64_t from, const FoundMarkers& found) const {
    // Nothing is indexed among the found ones' positions, so each batch slots in whole.
    starts_.Insert(starts_.FirstAtOrAfter(from), found.starts);
    ends_.Insert(ends_.FirstAtOrAfter(from), found.ends);
}

PackageImage::FoundMarkers PackageImage::ScanForMarkers(uint64_t from, uint64_t to, uint64_t size,
                                                        const ReadAt& read,
                                                        const std::atomic<bool>* stop) {
    // Windows of the image, each read with the bytes that the markers beginning in it cover.
    constexpr size_t kReach = kPrefixLength + kNameBytes;
    const size_t window = static_cast<size_t>(std::min<uint64_t>(kReadChunk, to - from));
    static_assert(kReadChunk + kReach - 1 <= ReadBuffer::kSize);
    const ReadBuffer buffer;
    char* const bytes = buffer.Data();
    FoundMarkers markers;
    PrefixesFound found;
    for (uint64_t begin = from; begin < to && !(stop && *stop); begin += window) {
        const size_t firstBytes = static_cast<size_t>(std::min<uint64_t>(window, to - begin));
        const size_t length =
            static_cast<size_t>(std::min<uint64_t>(firstBytes + kReach - 1, size - begin));
        read(begin, bytes, length);
        found.starts.clear();
        found.ends.clear();
        FindPrefixes(bytes, length, firstBytes, found);
        for (auto [offsets, into] :
             {std::pair{&found.starts, &markers.starts}, std::pair{&found.ends, &markers.ends}}) {
            for (size_t offset : *offsets) {
                Marker marker{begin + offset, 0, {}};
                marker.nameLength =
                    static_cast<uint8_t>(std::min(kNameBytes, length - offset - kPrefixLength));
                std::memcpy(marker.name.data(), bytes + offset + kPrefixLength, marker.nameLength);
                into->push_back(marker);
            }
        }
    }
    return markers;
}

}  // namespace kolvane
