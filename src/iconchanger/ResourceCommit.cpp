// Committing an update: the tree is laid out as a new resource section, written where the
// old one stands, and everything behind it moves by the change in its aligned size.
#include <algorithm>
#include <cstring>

#include "iconchanger/CommitPlan.h"
#include "iconchanger/IconChangerUnit.h"
#include "package/PeChecksum.h"

namespace kolvane::iconchanger {

namespace {

// Byte totals for the new section's three regions: directory tables with their entries and data
// entries, then name strings, then payloads.
struct SectionSizes {
    uint64_t dirBytes = 0;
    uint64_t nameBytes = 0;
    uint64_t dataBytes = 0;
};

// A leaf adds one data entry and its payload rounded up to 4, so 5 bytes count as 8. A named child
// adds 2 length bytes plus 2 per unit, so "ICON" adds 10. Names are not padded one by one: only
// their end is aligned, in newSize and in the data cursor.
void Measure(const TResItem& item, SectionSizes& sizes) {
    if (!item.IsDir) {
        sizes.dirBytes += kResDataEntrySize;
        sizes.dataBytes += AlignUp(item.Size, 4);
        return;
    }
    sizes.dirBytes +=
        kResDirectorySize + kResEntrySize * (uint64_t{item.NamedCount} + item.IdCount);
    for (const TResItem* child = item.FirstChild.get(); child; child = child->Next.get()) {
        if (!child->Name.empty()) sizes.nameBytes += 2 + 2 * uint64_t{child->Name.size()};
        Measure(*child, sizes);
    }
}

// Writes the tree in pre-order: directories and data entries interleaved, then the names,
// then the payloads, each at a multiple of 4.
class SectionWriter {
  public:
    // Names start right after all directory bytes, and payloads start after the names rounded up
    // to 4; for example, 70 + 10 gives 80.
    SectionWriter(const ByteRange& image, const ByteRange& target, uint32_t rva,
                  const SectionSizes& sizes)
        : image_(image),
          target_(target),
          rva_(rva),
          nameCursor_(sizes.dirBytes),
          dataCursor_(AlignUp(sizes.dirBytes + sizes.nameBytes, 4)) {}

    void Write(const TResItem& item) {
        if (item.IsDir) {
            WriteDirectory(item);
        } else {
            WriteData(item);
        }
    }

  private:
    void WriteDirectory(const TResItem& dir) {
        // Advancing dirCursor_ past this directory's whole entry table before any child is written
        // makes each child land exactly at dirCursor_, so that value can go into the entry as the
        // child's offset.
        const uint64_t at = dirCursor_;
        image_.PutU32(at, dir.Characteristics);
        image_.PutU32(at + 4, dir.TimeDateStamp);
        image_.PutU16(at + 8, dir.MajorVersion);
        image_.PutU16(at + 10, dir.MinorVersion);
        image_.PutU16(at + 12, static_cast<uint16_t>(dir.NamedCount));
        image_.PutU16(at + 14, static_cast<uint16_t>(dir.IdCount));
        dirCursor_ += kResDirectorySize + kResEntrySize * (uint64_t{dir.NamedCount} + dir.IdCount);
        uint64_t entry = at + kResDirectorySize;
        uint32_t index = 0;
        for (const TResItem* child = dir.FirstChild.get(); child; child = child->Next.get()) {
            // The first NamedCount children get name entries with the high bit set. This relies on
            // named children preceding id children in the list, as TreeReader checks and InsertDir
            // keeps.
            if (index++ < dir.NamedCount) {
                image_.PutU32(entry, static_cast<uint32_t>(nameCursor_) | kHighBit);
                WriteName(child->Name);
            } else {
                image_.PutU32(entry, static_cast<uint32_t>(child->Id));
            }
            // The child's offset is taken here, before Write(*child) advances dirCursor_ past it.
            image_.PutU32(entry + 4,
                          static_cast<uint32_t>(dirCursor_) | (child->IsDir ? kHighBit : 0));
            entry += kResEntrySize;
            Write(*child);
        }
    }

    void WriteName(const std::u16string& name) {
        image_.PutU16(nameCursor_, static_cast<uint16_t>(name.size()));
        for (size_t i = 0; i < name.size(); ++i) image_.PutU16(nameCursor_ + 2 + 2 * i, name[i]);
        nameCursor_ += 2 + 2 * uint64_t{name.size()};
    }

    void WriteData(const TResItem& item) {
        // Data entries hold RVAs: the section's rva plus the payload's offset inside the new
        // section, which keeps the old section's rva.
        image_.PutU32(dirCursor_, rva_ + static_cast<uint32_t>(dataCursor_));
        image_.PutU32(dirCursor_ + 4, item.Size);
        image_.PutU32(dirCursor_ + 8, item.CodePage);
        image_.PutU32(dirCursor_ + 12, item.Reserved);
        dirCursor_ += kResDataEntrySize;
        uint8_t* to = image_.At(dataCursor_, item.Size);
        // Sources in order: bytes still in the target file, an in-memory copy, or a spill file. A
        // zero-size item with none of these writes nothing and keeps the memset zeros.
        if (item.FileData) {
            // target_ is the pre-resize view, whose FileData offsets still hold because Commit
            // writes the section before resizing anything.
            std::memcpy(to, target_.At(*item.FileData, item.Size), item.Size);
        } else if (!item.Data.empty()) {
            if (item.Data.size() != item.Size) throw MalformedImage();
            std::memcpy(to, item.Data.data(), item.Size);
        } else if (item.Size > 0) {
            if (!item.SpillFile || !item.SpillFile->ReadAt(0, to, item.Size))
                throw std::runtime_error("resource payload lost");
        }
        dataCursor_ += AlignUp(item.Size, 4);
    }

    const ByteRange& image_;
    const ByteRange& target_;
    uint32_t rva_;
    uint64_t dirCursor_ = 0;
    uint64_t nameCursor_;
    uint64_t dataCursor_;
};

}  // namespace

namespace {

enum class CommitResult { Rewritten, NoResourceSection, Refused, Failed };

// Where the checksum may stop reading: the moved tail's word sum is known already.
struct KnownTail {
    // UINT64_MAX means no known tail; EndResUpdate's min with the length then makes the checksum
    // read the whole file.
    uint64_t start = UINT64_MAX;
    uint64_t sum = 0;
};

// Steps 1 to 10 of a commit. Everything that can refuse the file is decided before the
// first byte of it changes.
CommitResult Commit(TResUpdate& update, KnownTail& tail) {
    // This view is valid only until the first ResizeAtPosition below.
    const ByteRange view(update.File.View(), update.File.ViewSize());
    const PeHeaders pe = FindPeHeaders(view);
    const std::optional<unsigned> resource = FindResourceSection(view, pe);
    if (!resource) return CommitResult::NoResourceSection;
    const uint64_t header = pe.Section(*resource);
    const uint32_t rva = view.U32(header + sec::kVirtualAddress);
    const uint32_t rawStart = view.U32(header + sec::kPointerToRawData);
    const uint32_t fileAlignment = view.U32(pe.Optional + opt::kFileAlignment);

    SectionSizes sizes;
    Measure(*update.Root, sizes);
    // Example: dirBytes 70 and nameBytes 10 align to 80; with 24 data bytes, newSize is 104.
    const uint64_t newSize = AlignUp(sizes.dirBytes + sizes.nameBytes, 4) + sizes.dataBytes;
    const std::optional<CommitPlan> plan = PlanCommit(view, pe, *resource, newSize);
    if (!plan) return CommitResult::Refused;

    // The section is built in a temporary file because its payloads are read from the old section,
    // which is overwritten only after both resizes.
    MappedFile imageFile;
    if (!imageFile.CreateTemporary(TempItemFileName(*update.Root)) || !imageFile.SetSize(newSize) ||
        !imageFile.Map())
        return CommitResult::Failed;
    const ByteRange image(imageFile.View(), imageFile.ViewSize());
    // Zeroing here supplies the padding between names and data and after each payload.
    std::memset(imageFile.View(), 0, newSize);
    SectionWriter(image, view, rva, sizes).Write(*update.Root);

    // The certificate is cut out by pulling everything after its end back by its length.
    if (const std::optional<Extent>& certificate = plan->certificate;
        certificate &&
        !ResizeAtPosition(update, certificate->end,
                          -static_cast<int64_t>(certificate->end - certificate->start)))
        return CommitResult::Failed;
    uint64_t movedSum = 0;
    // The bytes behind the old section shift by rawDelta, and movedSum collects their word sum
    // while they move.
    if (plan->rawDelta != 0 &&
        !ResizeAtPosition(update, plan->oldRawEnd, plan->rawDelta, &movedSum))
        return CommitResult::Failed;

    // Resizing replaced the view: from here on only `file` is valid.
    const ByteRange file(update.File.View(), update.File.ViewSize());
    update.Headers = FindPeHeaders(file).Signature;
    // Where the old section's end lies after the move, that is, the start of the moved tail.
    const uint64_t newTail = plan->Moved(plan->oldRawEnd);
    bool tailWritten = false;
    for (const HeaderWrite& write : plan->writes) {
        const uint64_t at = plan->Moved(write.position);
        file.PutU32(at, write.value);
        // A header value stored inside the moved tail changes its bytes, so the precomputed sum
        // can no longer be used.
        tailWritten = tailWritten || at + 4 > newTail;
    }
    // The section's start does not move, so the new section is copied to rawStart in the resized
    // file.
    std::memcpy(file.At(rawStart, newSize), image.At(0, newSize), newSize);
    // Example: newSize 104 with fileAlignment 512 zeroes 408 bytes.
    const uint64_t padding = AlignUp(newSize, fileAlignment) - newSize;
    std::memset(file.At(rawStart + newSize, padding), 0, padding);
    // The checksum may reuse movedSum only when the tail moved and no header write touched it.
    if (plan->rawDelta != 0 && !tailWritten) tail = {newTail, movedSum};
    return CommitResult::Rewritten;
}

}  // namespace

// Moves every byte from `position` to the end by `delta`, growing or shrinking the file to match;
// the tail's bytes go to `movedSum` when it is given.
bool ResizeAtPosition(TResUpdate& update, uint64_t position, int64_t delta, uint64_t* movedSum) {
    MappedFile& file = update.File;
    MappedFile::MovedBytes sumMoved;
    if (movedSum) {
        *movedSum = 0;
        sumMoved = [movedSum](const uint8_t* bytes, uint64_t at, uint64_t count) {
            *movedSum += WordSum(bytes, at, count);
        };
    }
    // A position past the end first extends the file with zeros up to it, so the tail is empty.
    if (file.Size() < position) {
        file.Unmap();
        if (!file.SetSize(position)) return false;
    }
    const uint64_t oldSize = file.Size();
    const uint64_t tail = oldSize - position;
    const uint64_t distance = delta < 0 ? static_cast<uint64_t>(-delta) : uint64_t(delta);
    // Growing extends first, then moves the tail up; shrinking moves the tail down first, since
    // truncating first would drop its last bytes.
    if (delta > 0) {
        file.Unmap();
        if (!file.SetSize(oldSize + distance) ||
            !file.Move(position, position + distance, tail, sumMoved))
            return false;
    } else if (delta < 0) {
        // A shrink larger than `position` would move bytes before the file's start, so it fails.
        if (distance > position || !file.Move(position, position - distance, tail, sumMoved))
            return false;
        file.Unmap();
        if (!file.SetSize(oldSize - distance)) return false;
    }
    // Move leaves an existing view in place; the file is remapped only when a size change unmapped
    // it.
    return file.View() || file.Map();
}

// Passing the full length as the stop point means no known tail: every byte is summed.
void PeImageChecksum(uint8_t* view, uint64_t length) {
    StoreChecksum(view, length, length, 0);
}

bool EndResUpdate(std::unique_ptr<TResUpdate> update, bool discard) {
    if (!update) return false;
    // Discarding just returns, and the update is destroyed with the unique_ptr: its file is closed
    // and spill files are removed.
    if (discard) return true;  // releasing is destroying the update
    try {
        KnownTail tail;
        const CommitResult result = Commit(*update, tail);
        // NoResourceSection still reaches the checksum step but then returns false.
        if (result == CommitResult::Refused || result == CommitResult::Failed) return false;
        const uint64_t length = update->File.ViewSize();
        // Bytes before tail.start are summed, and tail.sum stands in for the moved tail, which is
        // then not read again.
        StoreChecksum(update->File.View(), std::min(tail.start, length), length, tail.sum);
        return result == CommitResult::Rewritten;
    } catch (...) {
        return false;
    }
}

}  // namespace kolvane::iconchanger
