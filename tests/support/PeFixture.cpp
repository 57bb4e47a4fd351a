/*
 * Builds small PE images byte by byte for tests, along with an icon file, a version resource and
 * little-endian readers. BuildResources turns a PeLayout's resources into a resource directory
 * tree whose offsets are relative to the tree's start. BuildPe puts that tree in .rsrc, adds the
 * optional .text, .rdata, .reloc and symbol sections, then writes headers and section data at
 * offsets it fixes beforehand. Put16 and Put32 grow the output with zeros as needed, so fields can
 * be written in any order.
 */
#include "PeFixture.h"

#include <map>
#include <stdexcept>

namespace kolvane::testing {

namespace {

// Writes `v` little-endian, first growing `out` with zero bytes to reach at + 2, so a field past
// the current end leaves zeros in any gap.
void Put16(std::string& out, uint64_t at, uint16_t v) {
    if (out.size() < at + 2) out.resize(at + 2);
    out[at] = static_cast<char>(v);
    out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint64_t at, uint32_t v) {
    Put16(out, at, static_cast<uint16_t>(v));
    Put16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

// Rounds `n` up to a multiple of `a`, which must be nonzero: Align(0x21, 0x10) = 0x30, and
// Align(0x30, 0x10) stays 0x30.
uint32_t Align(uint32_t n, uint32_t a) {
    return (n + a - 1) / a * a;
}

// Named keys sort first (by code unit), then ids ascending: the order linkers write.
struct KeyLess {
    // If exactly one key is named, that one sorts first. Named keys compare as UTF-16 strings and
    // ids compare as numbers, so the named entries of a directory come before its id entries.
    bool operator()(const FixtureKey& a, const FixtureKey& b) const {
        if (a.name.empty() != b.name.empty()) return !a.name.empty();
        return a.name.empty() ? a.id < b.id : a.name < b.name;
    }
};

using Languages = std::map<uint16_t, const std::string*>;
using Names = std::map<FixtureKey, Languages, KeyLess>;
using Types = std::map<FixtureKey, Names, KeyLess>;

// The resource directory, level by level: root, types, names, data entries, names, data.
std::string BuildResources(const PeLayout& layout) {
    Types types;
    // Groups resources by type, name and language. A repeated triple keeps only the last
    // resource's data pointer, and the pointers refer into `layout`.
    for (const FixtureResource& r : layout.resources) types[r.type][r.name][r.language] = &r.data;

    // First pass sizes each region. A directory is 16 header bytes plus 8 per entry, and a name
    // string is a 2-byte length plus 2 bytes per code unit with no terminator.
    uint32_t dirBytes = 16 + 8 * static_cast<uint32_t>(types.size());
    uint32_t typeBytes = 0, nameDirBytes = 0, entries = 0, stringBytes = 0;
    for (const auto& [type, names] : types) {
        typeBytes += 16 + 8 * static_cast<uint32_t>(names.size());
        if (!type.name.empty()) stringBytes += 2 + 2 * static_cast<uint32_t>(type.name.size());
        for (const auto& [name, languages] : names) {
            nameDirBytes += 16 + 8 * static_cast<uint32_t>(languages.size());
            if (!name.name.empty()) stringBytes += 2 + 2 * static_cast<uint32_t>(name.name.size());
            entries += static_cast<uint32_t>(languages.size());
        }
    }
    // Regions follow one another: root, type directories, name directories, 16-byte data entries,
    // strings, then data aligned to 8. One type, name and language with ids only gives typeAt 24,
    // nameAt 48, entryAt 72, stringAt 88 and dataAt 88.
    uint32_t typeAt = dirBytes;
    uint32_t nameAt = typeAt + typeBytes;
    uint32_t entryAt = nameAt + nameDirBytes;
    uint32_t stringAt = entryAt + 16 * entries;
    uint32_t dataAt = Align(stringAt + stringBytes, 8);

    std::string out;
    // Characteristics and version stay zero; only the time stamp and the named and id entry counts
    // are set.
    auto directory = [&](uint32_t at, size_t named, size_t ids) {
        Put32(out, at + 4, layout.directoryTimeStamp);
        Put16(out, at + 12, static_cast<uint16_t>(named));
        Put16(out, at + 14, static_cast<uint16_t>(ids));
    };
    // Counts children with a name; KeyLess has put those first, as the two counts in the directory
    // header require.
    auto namedCount = [](const auto& children) {
        size_t named = 0;
        for (const auto& child : children) named += !child.first.name.empty();
        return named;
    };
    // An id key stores the id. A named key stores the string's offset with the high bit set,
    // writes the string at the cursor and moves `stringAt` past it, so strings lie in the order
    // they are visited.
    auto entryName = [&](uint32_t at, const FixtureKey& key) {
        if (key.name.empty()) return Put32(out, at, key.id);
        Put32(out, at, stringAt | 0x80000000u);
        Put16(out, stringAt, static_cast<uint16_t>(key.name.size()));
        for (size_t i = 0; i < key.name.size(); ++i) Put16(out, stringAt + 2 + 2 * i, key.name[i]);
        stringAt += 2 + 2 * static_cast<uint32_t>(key.name.size());
    };

    // Second pass writes depth-first, moving each region's cursor as it fills a directory, entry
    // or string. The totals match the first pass, so the regions never overlap. Subdirectory
    // offsets carry the high bit, while data entry offsets do not.
    directory(0, namedCount(types), types.size() - namedCount(types));
    uint32_t rootEntry = 16;
    for (const auto& [type, names] : types) {
        entryName(rootEntry, type);
        Put32(out, rootEntry + 4, typeAt | 0x80000000u);
        rootEntry += 8;
        directory(typeAt, namedCount(names), names.size() - namedCount(names));
        uint32_t typeEntry = typeAt + 16;
        typeAt += 16 + 8 * static_cast<uint32_t>(names.size());
        for (const auto& [name, languages] : names) {
            entryName(typeEntry, name);
            Put32(out, typeEntry + 4, nameAt | 0x80000000u);
            typeEntry += 8;
            // The language level has only id entries.
            directory(nameAt, 0, languages.size());
            uint32_t nameEntry = nameAt + 16;
            nameAt += 16 + 8 * static_cast<uint32_t>(languages.size());
            for (const auto& [language, data] : languages) {
                Put32(out, nameEntry, language);
                Put32(out, nameEntry + 4, entryAt);
                nameEntry += 8;
                // Each data entry holds an RVA (the resource section's RVA plus the data's offset
                // in the tree), the size and code page 1252; its reserved field stays zero.
                Put32(out, entryAt, kFixtureResourceRva + dataAt);
                Put32(out, entryAt + 4, static_cast<uint32_t>(data->size()));
                Put32(out, entryAt + 8, 1252);
                entryAt += 16;
                // The resize comes first because `replace` at a position past the end would throw.
                // Each item's data then starts at the next multiple of 8.
                if (out.size() < dataAt + data->size()) out.resize(dataAt + data->size());
                out.replace(dataAt, data->size(), *data);
                dataAt = Align(dataAt + static_cast<uint32_t>(data->size()), 8);
            }
        }
    }
    return out;
}

}  // namespace

namespace {

constexpr uint32_t kCode = 0x60000020;          // code, execute, read
constexpr uint32_t kReadOnlyData = 0x40000040;  // initialised data, read
constexpr uint32_t kDiscardableData = 0x42000040;
constexpr uint32_t kEverything = 0xE0000060;  // code and data, read, write, execute

// `virtualSize` may differ from the data's size: .text has 0x10 in memory over 0x200 file bytes.
struct Section {
    std::string name;  // "/n" for a long name at offset n of the string table
    uint32_t characteristics = 0;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    std::string data;      // the file data, followed by zeros up to rawSize
    uint32_t rawSize = 0;  // 0: the data's size
    uint32_t raw = 0;      // assigned when the file is laid out
};

// Filler bytes 0xA0 + (i * seed) % 37, all in 0xA0..0xC4 and never zero. Different seeds give
// sections contents that can be told apart.
std::string Pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(0xA0 + (i * seed) % 37);
    return out;
}

// Two symbols behind the string table's ".debug_info", the long name of the last section.
constexpr char kStrings[] = "\0\0\0\0.debug_info\0a_long_symbol_name";

// Two 18-byte records followed by the string table. "_start" has its name inline, section 1, type
// 0x20 and value 0. The second record has four zero name bytes followed by offset 16: 4 size bytes
// plus ".debug_info" and its NUL. Its value is 0x10 and its section 2.
std::string SymbolTable() {
    std::string out(2 * 18, '\0');
    out.replace(0, 6, "_start");
    Put16(out, 12, 1);  // section 1
    Put16(out, 14, 0x20);
    out[16] = 2;             // external
    Put32(out, 18 + 4, 16);  // the name at offset 16 of the string table
    Put32(out, 18 + 8, 0x10);
    Put16(out, 18 + 12, 2);
    out[18 + 16] = 3;  // static
    std::string strings(kStrings, sizeof kStrings);
    // The table's first four bytes hold its total size, including those four bytes and the final
    // NUL.
    Put32(strings, 0, static_cast<uint32_t>(strings.size()));
    return out + strings;
}

}  // namespace

std::string BuildPe(const PeLayout& layout) {
    // The tree is built first because its size decides where the code, imports and later sections
    // go.
    std::string resources = BuildResources(layout);
    const uint32_t treeSize = static_cast<uint32_t>(resources.size());
    uint32_t entryPoint = 0x1000, imports = 0;
    // With a 0x58-byte tree, the entry point is 0x3060 and the "ret" ends at offset 97. Imports
    // then start at 0x3064, and 40 zero bytes bring .rsrc's data to 140 bytes.
    if (layout.codeInResources) {
        // A "ret", and an import directory of two descriptors, left empty.
        entryPoint = kFixtureResourceRva + Align(treeSize, 16);
        resources.resize(entryPoint - kFixtureResourceRva);
        resources += '\xC3';
        imports = kFixtureResourceRva + Align(static_cast<uint32_t>(resources.size()), 4);
        resources.resize(imports - kFixtureResourceRva + 40);
    }
    const uint32_t resourceSize = static_cast<uint32_t>(resources.size());
    // A caller-given SizeOfRawData may exceed the data, and the extra is zero-filled in the file;
    // one that is smaller throws.
    const uint32_t resourceRaw = layout.resourceRawSize
                                     ? layout.resourceRawSize
                                     : Align(resourceSize, kFixtureFileAlignment);
    if (resourceRaw < resourceSize) throw std::invalid_argument("resource section too small");

    std::vector<Section> sections;
    if (!layout.codeInResources) {
        std::string text(0x200, '\0');
        text[0] = '\xC3';  // ret
        sections.push_back({".text", kCode, 0x1000, 0x10, text});
        std::string rdata = Pattern(0x200, 3);
        rdata.replace(0, 0x80, 0x80, '\0');  // room for the debug directory
        sections.push_back({".rdata", kReadOnlyData, 0x2000, 0x100, rdata});
    }
    // The index of .rsrc, whose file data is pinned to kFixtureResourceRaw however many sections
    // come before it.
    const unsigned rsrc = static_cast<unsigned>(sections.size());
    sections.push_back({".rsrc", layout.codeInResources ? kEverything : kReadOnlyData,
                        kFixtureResourceRva, resourceSize, resources, resourceRaw});
    // Each section after .rsrc takes one section-alignment page; the final value is written as
    // SizeOfImage.
    uint32_t nextRva = kFixtureResourceRva + Align(resourceSize, kFixtureSectionAlignment);
    if (layout.relocAfter && !layout.codeInResources) {
        sections.push_back({".reloc", kDiscardableData, nextRva, 0x100, Pattern(0x200, 1)});
        nextRva += kFixtureSectionAlignment;
    }
    if (layout.symbols) {
        sections.push_back({"/4", kDiscardableData, nextRva, 0x80, Pattern(0x200, 7)});
        nextRva += kFixtureSectionAlignment;
    }

    // File data in section order, .rdata behind all others when asked for.
    const bool rdataBehind = layout.rdataBehindResources && !layout.codeInResources;
    // Headers take 0x400 bytes, so .text lands at 0x400, .rdata at 0x600 and .rsrc at 0x800. With
    // code in resources, .rsrc alone still starts at 0x800. `sections[1]` is .rdata whenever
    // `rdataBehind` holds.
    uint32_t raw = 0x400;
    for (unsigned i = 0; i < sections.size(); ++i) {
        Section& section = sections[i];
        if (section.rawSize == 0) section.rawSize = static_cast<uint32_t>(section.data.size());
        if (rdataBehind && section.name == ".rdata") continue;
        if (i == rsrc) raw = kFixtureResourceRaw;
        section.raw = raw;
        raw += section.rawSize;
    }
    if (rdataBehind) {
        sections[1].raw = raw;
        raw += sections[1].rawSize;
    }

    std::string out(raw, '\0');
    Put16(out, 0, 0x5A4D);
    Put32(out, 60, 0x80);
    Put32(out, 0x80, 0x00004550);
    Put16(out, 0x84, layout.pe32Plus ? 0x8664 : 0x014C);
    Put16(out, 0x86, static_cast<uint16_t>(sections.size()));
    // The symbol table's position is the end of all section data, where SymbolTable is appended
    // below.
    if (layout.symbols) {
        Put32(out, 0x88 + 4, raw);
        Put32(out, 0x88 + 8, 2);
    }
    const uint16_t optionalSize = layout.pe32Plus ? 240 : 224;
    Put16(out, 0x94, optionalSize);
    Put16(out, 0x96, layout.pe32Plus ? 0x0022 : 0x0102);
    const uint64_t opt = 0x98;
    // Sums the raw sizes of sections flagged as initialised data (0x40); .rsrc counts in both
    // modes.
    uint32_t initialized = 0;
    for (const Section& section : sections)
        if (section.characteristics & 0x40) initialized += section.rawSize;
    Put16(out, opt, layout.pe32Plus ? 0x20B : 0x10B);
    Put32(out, opt + 4, 0x200);
    Put32(out, opt + 8, initialized);
    Put32(out, opt + 16, entryPoint);
    Put32(out, opt + 20, 0x1000);
    // ImageBase is 8 bytes at offset 24 in PE32+, of which only the low half is set. PE32 has
    // BaseOfData at offset 24, so its ImageBase sits at 28.
    Put32(out, opt + (layout.pe32Plus ? 24 : 28), 0x400000);
    Put32(out, opt + 32, kFixtureSectionAlignment);
    Put32(out, opt + 36, kFixtureFileAlignment);
    Put16(out, opt + 40, 4);
    Put16(out, opt + 48, 4);
    Put32(out, opt + 56, nextRva);
    Put32(out, opt + 60, 0x400);
    Put16(out, opt + 68, 2);
    // The data directories follow the optional header's fixed part, with a count of 16 just before
    // them.
    const uint64_t dirs = opt + (layout.pe32Plus ? 112 : 96);
    Put32(out, dirs - 4, 16);
    if (imports) {
        Put32(out, dirs + 8 * 1, imports);
        Put32(out, dirs + 8 * 1 + 4, 40);
    }
    Put32(out, dirs + 8 * 2, kFixtureResourceRva);
    // The resource directory's size covers the tree only, so code and imports behind it lie
    // outside the directory.
    Put32(out, dirs + 8 * 2 + 4, treeSize);

    // Section headers follow the optional header at 40 bytes each. Data past a section's data up
    // to rawSize keeps the zeros `out` started with.
    uint64_t header = opt + optionalSize;
    for (const Section& s : sections) {
        out.replace(header, s.name.size(), s.name);
        Put32(out, header + 8, s.virtualSize);
        Put32(out, header + 12, s.virtualAddress);
        Put32(out, header + 16, s.rawSize);
        Put32(out, header + 20, s.raw);
        Put32(out, header + 36, s.characteristics);
        out.replace(s.raw, s.data.size(), s.data);
        header += 40;
    }
    // Where .reloc is, or would be: right behind .rsrc in the file and in memory.
    const uint32_t relocRva = kFixtureResourceRva + Align(resourceSize, kFixtureSectionAlignment);
    const uint32_t relocRaw = kFixtureResourceRaw + resourceRaw;
    if (layout.relocAfter && !layout.codeInResources) {
        Put32(out, dirs + 8 * 5, relocRva);
        Put32(out, dirs + 8 * 5 + 4, 0x20);
    }
    // Each 28-byte entry has type 2 and size 0x20, and its address and file position point at 0x40
    // and 0x80 into .reloc. The directory size is the caller's and may differ from 56.
    if (layout.debugDirectorySize && !layout.codeInResources) {
        // Two entries at the start of .rdata; their data in .reloc.
        Put32(out, dirs + 8 * 6, 0x2000);
        Put32(out, dirs + 8 * 6 + 4, layout.debugDirectorySize);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint64_t entry = sections[1].raw + 28 * i;
            Put32(out, entry + 12, 2);
            Put32(out, entry + 16, 0x20);
            Put32(out, entry + 20, relocRva + 0x40 + 0x40 * i);
            Put32(out, entry + 24, relocRaw + 0x40 + 0x40 * i);
        }
    }
    // The symbol table goes at `raw`, the position the file header gave, followed by the caller's
    // bytes.
    if (layout.symbols) out += SymbolTable();
    return out + layout.appended;
}

// The header (reserved 0, type 1, count) is followed by a 16-byte entry per image, then the image
// data in order. Sizes {10, 20} give offsets 38 and 48. Widths and heights are 16 * (i + 1) stored
// in one byte.
std::string BuildIcon(const std::vector<uint32_t>& sizes, uint16_t planes, uint16_t bitCount) {
    std::string out;
    Put16(out, 0, 0);
    Put16(out, 2, 1);
    Put16(out, 4, static_cast<uint16_t>(sizes.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const uint64_t entry = 6 + 16 * i;
        out.resize(entry + 16);
        out[entry] = static_cast<char>(16 * (i + 1));
        out[entry + 1] = static_cast<char>(16 * (i + 1));
        Put16(out, entry + 4, planes);
        Put16(out, entry + 6, bitCount);
        Put32(out, entry + 8, sizes[i]);
        Put32(out, entry + 12, offset);
        offset += sizes[i];
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        out += std::string(sizes[i], static_cast<char>(0x40 + i));
    return out;
}

// Reads without bounds checks: `offset` + 4 must not pass the string's end.
uint32_t U32At(const std::string& bytes, uint64_t offset) {
    return U16At(bytes, offset) | (uint32_t{U16At(bytes, offset + 2)} << 16);
}

uint16_t U16At(const std::string& bytes, uint64_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A header (total length, fixed part length 52, type 0), then the UTF-16 key with its NUL padded
// to 4, then the 52-byte fixed part with no child blocks. That comes to 40 + 52 = 92 bytes.
std::string VersionResource(const std::array<uint16_t, 4>& version) {
    std::string blob;
    const auto u16 = [&blob](uint32_t value) {
        blob += static_cast<char>(value & 0xFF);
        blob += static_cast<char>((value >> 8) & 0xFF);
    };
    const auto u32 = [&](uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    };
    constexpr uint32_t kFixedSize = 52;
    u16(0);  // length, set below
    u16(kFixedSize);
    u16(0);  // binary
    for (char c : std::string_view("VS_VERSION_INFO")) u16(static_cast<uint8_t>(c));
    u16(0);
    while (blob.size() % 4) blob += '\0';
    u32(0xFEEF04BD);
    u32(0x00010000);
    u32(uint32_t{version[0]} << 16 | version[1]);
    u32(uint32_t{version[2]} << 16 | version[3]);
    u32(uint32_t{version[0]} << 16 | version[1]);  // the product's version: the same
    u32(uint32_t{version[2]} << 16 | version[3]);
    for (int i = 0; i < 7; ++i) u32(0);  // flags, system, type and date
    // The total length is known only once the blob is complete, so it is patched into the first
    // field last.
    blob[0] = static_cast<char>(blob.size() & 0xFF);
    blob[1] = static_cast<char>(blob.size() >> 8);
    return blob;
}

}  // namespace kolvane::testing
