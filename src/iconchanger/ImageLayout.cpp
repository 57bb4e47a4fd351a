/*
 * Turns header fields of a mapped PE image into half-open ranges of file positions or addresses,
 * taking a zero position or address as nothing at all. SectionFileData, SectionMemory and
 * Directory are the building blocks; DebugEntries finds the debug directory's entries in the file
 * through the section that holds its address, and PointedFileData gathers the file data the
 * headers reference. HoldsOnlyResources combines them to decide whether anything else uses the
 * resource section's pages or file bytes.
 */
#include "iconchanger/ImageLayout.h"

#include <algorithm>

namespace kolvane::iconchanger {

Extent SectionFileData(const ByteRange& view, const PeHeaders& pe, unsigned index) {
    const uint64_t header = pe.Section(index);
    const uint32_t position = view.U32(header + sec::kPointerToRawData);
    if (position == 0) return {};  // uninitialised data, whatever its size says
    return Span(position, view.U32(header + sec::kSizeOfRawData));
}

Extent SectionMemory(const ByteRange& view, const PeHeaders& pe, unsigned index) {
    const uint64_t header = pe.Section(index);
    const uint32_t virtualSize = view.U32(header + sec::kVirtualSize);
    // A VirtualSize of 0 falls back to the raw size: 0x200 raw bytes at address 0x3000 give
    // [0x3000, 0x3200).
    return Span(view.U32(header + sec::kVirtualAddress),
                virtualSize != 0 ? virtualSize : view.U32(header + sec::kSizeOfRawData));
}

uint64_t SectionDataEnd(const ByteRange& view, const PeHeaders& pe) {
    uint64_t end = 0;
    for (unsigned i = 0; i < pe.NumberOfSections; ++i) {
        const Extent data = SectionFileData(view, pe, i);
        // Sections without file data are passed over, so an uninitialised section listed last does
        // not set the end.
        if (!data.Empty()) end = std::max(end, data.end);
    }
    return end;
}

Extent Directory(const ByteRange& view, const PeHeaders& pe, unsigned k) {
    if (k >= pe.DataDirectoryCount) return {};
    const uint32_t address = view.U32(pe.DirectoryAddress(k));
    if (address == 0) return {};  // points at nothing, whatever its size says
    return Span(address, view.U32(pe.DirectorySize(k)));
}

std::vector<uint64_t> DebugEntries(const ByteRange& view, const PeHeaders& pe) {
    std::vector<uint64_t> entries;
    const Extent directory = Directory(view, pe, kDebugDirectory);
    if (directory.Empty()) return entries;
    // The directory belongs to the last section that starts at or below its address.
    for (unsigned i = 0; i < pe.NumberOfSections; ++i) {
        const uint32_t start = view.U32(pe.Section(i) + sec::kVirtualAddress);
        if (start > directory.start) continue;
        const bool last = i + 1 == pe.NumberOfSections;
        if (!last && view.U32(pe.Section(i + 1) + sec::kVirtualAddress) <= directory.start)
            continue;
        const Extent data = SectionFileData(view, pe, i);
        // A section without file data starts at 0, below the end of the section table, so it
        // yields no entries, as does one whose data claims to lie in the headers.
        if (data.start < pe.Section(pe.NumberOfSections)) break;
        // The entry's offset in the section carries over to the file: section address 0x2000, file
        // data at 0x600 and directory at 0x2150 put the first entry at 0x750.
        const uint64_t first = data.start + (directory.start - start);
        const uint64_t end = std::min(data.end, view.Size());
        // Some linkers store the number of entries instead of their size.
        const uint64_t size = directory.end - directory.start;
        const uint64_t count = size % kDebugEntrySize == 0 ? size / kDebugEntrySize : size;
        // Entries stop at the first one that does not lie wholly inside the section's file data
        // and the view.
        for (uint64_t k = 0; k < count && first + kDebugEntrySize * (k + 1) <= end; ++k)
            entries.push_back(first + kDebugEntrySize * k);
        break;
    }
    return entries;
}

Extent DebugFileData(const ByteRange& view, uint64_t entry) {
    const uint32_t position = view.U32(entry + debug::kPointerToRawData);
    if (position == 0) return {};
    return Span(position, view.U32(entry + debug::kSizeOfData));
}

Extent SymbolTable(const ByteRange& view, const PeHeaders& pe) {
    const uint32_t pointer = view.U32(pe.Signature + file::kPointerToSymbolTable);
    if (pointer == 0) return {};
    const uint64_t strings =
        pointer + kSymbolSize * view.U32(pe.Signature + file::kNumberOfSymbols);
    // The string table starts with its own length, those four bytes included.
    const uint64_t stringsSize = view.Has(strings, 4) ? std::max(view.U32(strings), 4u) : 4;
    return {pointer, strings + stringsSize};
}

std::vector<Extent> PointedFileData(const ByteRange& view, const PeHeaders& pe,
                                    std::optional<unsigned> except) {
    std::vector<Extent> pointed = {SymbolTable(view, pe)};
    for (unsigned i = 0; i < pe.NumberOfSections; ++i) {
        // An empty optional compares unequal to every index, so then every section's file data is
        // listed.
        if (i != except) pointed.push_back(SectionFileData(view, pe, i));
        for (uint64_t field : {sec::kPointerToRelocations, sec::kPointerToLinenumbers})
            if (const uint32_t position = view.U32(pe.Section(i) + field))
                pointed.push_back(Span(position, 1));
    }
    for (uint64_t entry : DebugEntries(view, pe)) pointed.push_back(DebugFileData(view, entry));
    return pointed;
}

bool HoldsOnlyResources(const ByteRange& view, const PeHeaders& pe, unsigned resource) {
    const uint32_t characteristics = view.U32(pe.Section(resource) + sec::kCharacteristics);
    // Writable data is allowed here; only code or executable contents rule the section out.
    if (characteristics & (sec::kContainsCode | sec::kExecutable)) return false;
    const Extent file = SectionFileData(view, pe, resource);
    Extent pages = SectionMemory(view, pe, resource);
    // Whole pages count: a VirtualSize of 0x1234 with alignment 0x1000 gives 0x2000 bytes, so
    // anything in the last page's tail also blocks.
    pages.end = pages.start +
                AlignUp(pages.end - pages.start, view.U32(pe.Optional + opt::kSectionAlignment));

    for (unsigned k = 0; k < pe.DataDirectoryCount; ++k)
        if (k != kResourceDirectory && k != kSecurityDirectory &&
            Directory(view, pe, k).Overlaps(pages))
            return false;
    if (pages.Holds(view.U32(pe.Optional + opt::kAddressOfEntryPoint))) return false;
    for (unsigned i = 0; i < pe.NumberOfSections; ++i)
        if (i != resource && SectionMemory(view, pe, i).Overlaps(pages)) return false;
    for (uint64_t entry : DebugEntries(view, pe)) {
        const uint32_t address = view.U32(entry + debug::kAddressOfRawData);  // 0: not loaded
        if (address != 0 && Span(address, view.U32(entry + debug::kSizeOfData)).Overlaps(pages))
            return false;
    }
    // Rebuilding overwrites the section's file bytes, so no other file data the headers point at
    // may share them.
    for (const Extent& pointed : PointedFileData(view, pe, resource))
        if (pointed.Overlaps(file)) return false;
    return true;
}

}  // namespace kolvane::iconchanger
