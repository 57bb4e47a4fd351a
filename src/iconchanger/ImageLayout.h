#pragma once
// What the headers of an image point at, as ranges of file positions and of addresses:
// sections, data directories, debug data and the symbol table. The resource editor decides
// from them whether the resource section may be rebuilt and what moves with it.
#include <optional>
#include <vector>

#include "package/PeImage.h"

namespace kolvane::iconchanger {

// The half-open range [start, end) of file positions or of addresses.
struct Extent {
    uint64_t start = 0;
    uint64_t end = 0;

    bool Empty() const { return start >= end; }
    bool Holds(uint64_t at) const { return start <= at && at < end; }
    bool Overlaps(const Extent& other) const {
        return !Empty() && !other.Empty() && start < other.end && other.start < end;
    }
    bool Covers(const Extent& other) const {
        return !Empty() && start <= other.start && other.end <= end;
    }
};

inline Extent Span(uint64_t start, uint64_t length) {
    return {start, start + length};
}

// A section's bytes in the file (empty without file data, which PointerToRawData 0 also
// means) and in memory: VirtualSize bytes, or SizeOfRawData when VirtualSize is 0, as the
// loader takes them.
Extent SectionFileData(const ByteRange& view, const PeHeaders& pe, unsigned index);
Extent SectionMemory(const ByteRange& view, const PeHeaders& pe, unsigned index);

// The first section whose VirtualAddress equals the resource directory's, if any.
std::optional<unsigned> FindResourceSection(const ByteRange& view, const PeHeaders& pe);

// Where the file data of the last section in the file ends; appended data starts there.
uint64_t SectionDataEnd(const ByteRange& view, const PeHeaders& pe);

// DataDirectory[k] as a range; empty when the file has no such directory or it stands at
// address 0. The security
// directory's range is one of file positions, every other one of addresses.
Extent Directory(const ByteRange& view, const PeHeaders& pe, unsigned k);

// Positions of the debug directory's entries in the view. Only entries that lie inside
// their section's file data count: a directory that claims more would have the editor
// rewrite the headers or other sections.
std::vector<uint64_t> DebugEntries(const ByteRange& view, const PeHeaders& pe);

// The file data a debug entry points at; empty when its position is 0 (not in the file).
Extent DebugFileData(const ByteRange& view, uint64_t entry);

// The COFF symbol table with the string table behind it; empty when the file has none.
Extent SymbolTable(const ByteRange& view, const PeHeaders& pe);

// Every range of file data the headers point at: the sections' (but section `except`'s),
// the debug data, the symbol table, and the first byte of COFF relocations and line
// numbers, whose size nothing here needs.
std::vector<Extent> PointedFileData(const ByteRange& view, const PeHeaders& pe,
                                    std::optional<unsigned> except = std::nullopt);

// True when the resource section holds nothing but the resource tree: it holds no code, and
// no other data directory, entry point, section, symbol table or debug data lies in its
// file data or in its pages. Rebuilding any other section would lose what else it holds.
bool HoldsOnlyResources(const ByteRange& view, const PeHeaders& pe, unsigned resource);

}  // namespace kolvane::iconchanger
