#include "iconchanger/CommitPlan.h"

namespace kolvane::iconchanger {

namespace {

uint32_t ToU32(uint64_t value) {
    if (value > UINT32_MAX) throw MalformedImage();
    return static_cast<uint32_t>(value);
}

uint32_t Shifted(uint32_t value, int64_t delta) {
    const int64_t moved = int64_t{value} + delta;
    if (moved < 0) throw MalformedImage();
    return ToU32(static_cast<uint64_t>(moved));
}

// A section may move in memory only when nothing but the headers addresses it: it holds no
// code, nothing the program writes, no entry point and no data directory whose contents
// carry addresses of their own; and it is either discardable (debug information,
// relocations) or wholly one of the directories the commit updates.
bool MayMoveInMemory(const ByteRange& view, const PeHeaders& pe, unsigned index) {
    const Extent memory = SectionMemory(view, pe, index);
    if (memory.Empty()) return true;
    const uint32_t characteristics = view.U32(pe.Section(index) + sec::kCharacteristics);
    if (characteristics & (sec::kContainsCode | sec::kExecutable | sec::kWritable)) return false;
    if (memory.Holds(view.U32(pe.Optional + opt::kAddressOfEntryPoint))) return false;
    for (unsigned k = 0; k < pe.DataDirectoryCount; ++k) {
        // The resources are rebuilt and the certificate dropped, whatever they claimed.
        const bool updated = k == kResourceDirectory || k == kSecurityDirectory ||
                             k == kRelocationDirectory || k == kDebugDirectory;
        if (!updated && Directory(view, pe, k).Overlaps(memory)) return false;
    }
    return (characteristics & sec::kDiscardable) ||
           Directory(view, pe, kRelocationDirectory).Covers(memory) ||
           Directory(view, pe, kDebugDirectory).Covers(memory);
}

class Planner {
  public:
    Planner(const ByteRange& view, CommitPlan& plan) : view_(view), plan_(plan) {}

    void Write(uint64_t position, uint32_t value) {
        if (view_.U32(position) != value) plan_.writes.push_back({position, value});
    }
    // A file position at or behind the resource section's old end moves with the file.
    void MoveInFile(uint64_t field) {
        const uint32_t value = view_.U32(field);
        if (value >= plan_.oldRawEnd) Write(field, Shifted(value, plan_.rawDelta));
    }
    void MoveInMemory(uint64_t field, uint32_t above, int64_t delta) {
        const uint32_t value = view_.U32(field);
        if (value > above) Write(field, Shifted(value, delta));
    }

  private:
    const ByteRange& view_;
    CommitPlan& plan_;
};

}  // namespace

uint64_t CommitPlan::Moved(uint64_t position) const {
    if (certificate && position >= certificate->end)
        position -= certificate->end - certificate->start;
    return position >= oldRawEnd ? static_cast<uint64_t>(int64_t(position) + rawDelta) : position;
}

std::optional<CommitPlan> PlanCommit(const ByteRange& view, const PeHeaders& pe, unsigned resource,
                                     uint64_t newSize) {
    const uint64_t header = pe.Section(resource);
    const uint32_t fileAlignment = view.U32(pe.Optional + opt::kFileAlignment);
    const uint32_t sectionAlignment = view.U32(pe.Optional + opt::kSectionAlignment);
    const Extent file = SectionFileData(view, pe, resource);
    const Extent memory = SectionMemory(view, pe, resource);
    const uint32_t rva = view.U32(header + sec::kVirtualAddress);
    const uint64_t rawSize = AlignUp(newSize, fileAlignment);
    // Every address inside the new section, and its aligned end, must stay 32-bit.
    ToU32(rva + rawSize);
    ToU32(file.start + rawSize);

    CommitPlan plan;
    plan.oldRawEnd = file.end;
    plan.rawDelta = static_cast<int64_t>(rawSize) - static_cast<int64_t>(file.end - file.start);
    // The pages the section occupied before, not the size its directory claimed: the next
    // section starts behind them.
    const int64_t virtDelta =
        static_cast<int64_t>(AlignUp(newSize, sectionAlignment)) -
        static_cast<int64_t>(AlignUp(memory.end - memory.start, sectionAlignment));
    Planner planner(view, plan);

    // SizeOfInitializedData is only a sum the loader does not check; it wraps as it always did.
    const uint64_t initialized = pe.Optional + opt::kSizeOfInitializedData;
    planner.Write(initialized,
                  static_cast<uint32_t>(int64_t{view.U32(initialized)} + plan.rawDelta));
    planner.Write(header + sec::kSizeOfRawData, ToU32(rawSize));
    planner.Write(header + sec::kVirtualSize, ToU32(newSize));
    planner.Write(pe.DirectorySize(kResourceDirectory), ToU32(newSize));
    const uint64_t imageSize = pe.Optional + opt::kSizeOfImage;
    planner.Write(imageSize, Shifted(view.U32(imageSize), virtDelta));

    // The header fields written here must not be other file data as well.
    const std::vector<Extent> pointed = PointedFileData(view, pe);
    const Extent headers{0, pe.Section(pe.NumberOfSections)};
    for (const Extent& data : pointed)
        if (data.Overlaps(headers)) return std::nullopt;
    for (unsigned i = 0; i < pe.NumberOfSections; ++i) {
        const uint64_t at = pe.Section(i);
        if (view.U32(at + sec::kVirtualAddress) > rva) {
            if (virtDelta != 0 && !MayMoveInMemory(view, pe, i)) return std::nullopt;
            planner.MoveInMemory(at + sec::kVirtualAddress, rva, virtDelta);
        }
        for (uint64_t field :
             {sec::kPointerToRawData, sec::kPointerToRelocations, sec::kPointerToLinenumbers})
            planner.MoveInFile(at + field);
    }
    planner.MoveInFile(pe.Signature + file::kPointerToSymbolTable);
    for (unsigned k = 0; k < pe.DataDirectoryCount; ++k) {
        if (k == kResourceDirectory) continue;
        if (k == kSecurityDirectory) {
            // The signature covered the old resources: it cannot match any more, and a
            // stale one is worse than none.
            planner.Write(pe.DirectoryAddress(k), 0);
            planner.Write(pe.DirectorySize(k), 0);
        } else {
            planner.MoveInMemory(pe.DirectoryAddress(k), rva, virtDelta);
        }
    }
    for (uint64_t entry : DebugEntries(view, pe)) {
        planner.MoveInFile(entry + debug::kPointerToRawData);
        planner.MoveInMemory(entry + debug::kAddressOfRawData, rva, virtDelta);
    }

    // The certificate table goes from the file too when it lies in the appended data, as
    // signing tools put it. Cutting it out moves what lies behind it, so nothing the
    // headers point at may be there.
    const Extent certificate = Directory(view, pe, kSecurityDirectory);
    if (!certificate.Empty() && certificate.end <= view.Size() &&
        certificate.start >= SectionDataEnd(view, pe)) {
        for (const Extent& data : pointed)
            if (!data.Empty() && data.end > certificate.start) return std::nullopt;
        plan.certificate = certificate;
    }
    return plan;
}

}  // namespace kolvane::iconchanger
