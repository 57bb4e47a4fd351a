#include "PeInvariants.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kolvane::testing {

namespace {

constexpr unsigned kResources = 2, kSecurity = 4, kDebug = 6;

class Image {
  public:
    explicit Image(const std::string& bytes) : bytes_(bytes), masked_(bytes) {
        signature_ = U32(60);
        sections_ = U16(signature_ + 6);
        optional_ = signature_ + 24;
        const bool plus = U16(optional_) == 0x20B;
        directories_ = optional_ + (plus ? 112 : 96);
        directoryCount_ = std::min<uint32_t>(U32(directories_ - 4), 16);
        sectionTable_ = optional_ + U16(signature_ + 20);
        for (unsigned i = 0; i < sections_; ++i)
            if (Section(i, 12) == Directory(kResources) && resource_ < 0)
                resource_ = static_cast<int>(i);
        FindDebugEntries();
        // The entries' own addresses and positions move with their data: wherever else
        // their bytes show (in a section, in debug data), they are masked.
        for (uint64_t entry : debugEntries_)
            masked_.replace(entry + 20, std::min<size_t>(8, masked_.size() - (entry + 20)), 8,
                            '\0');
    }

    uint32_t U32(uint64_t at) const { return U16(at) | uint32_t{U16(at + 2)} << 16; }
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8); }
    std::string Bytes(uint64_t at, uint64_t length) const {
        if (at >= masked_.size()) return {};
        return masked_.substr(at, std::min<uint64_t>(length, masked_.size() - at));
    }
    // `length` bytes at `at` with the 4-byte fields at `fields` (relative) set to zero.
    std::string Masked(uint64_t at, uint64_t length, std::initializer_list<uint64_t> fields) const {
        std::string out = Bytes(at, length);
        for (uint64_t field : fields)
            if (field < out.size())
                out.replace(field, std::min<size_t>(4, out.size() - field), 4, '\0');
        return out;
    }

    // File data: none when PointerToRawData is 0, whatever SizeOfRawData says.
    uint32_t RawSize(unsigned i) const { return Section(i, 20) ? Section(i, 16) : 0; }
    uint32_t Section(unsigned i, uint64_t field) const {
        return U32(sectionTable_ + 40 * i + field);
    }
    uint32_t Directory(unsigned k) const {
        return k < directoryCount_ ? U32(directories_ + 8 * k) : 0;
    }
    uint32_t DirectorySize(unsigned k) const {
        return k < directoryCount_ ? U32(directories_ + 8 * k + 4) : 0;
    }

    // The bytes the loader would show at [address, address + length), as pieces that are
    // backed by a section: (offset in the range, bytes). Zeros a section has beyond its
    // file data come out as a count, so that huge claimed sizes cost nothing.
    std::string Memory(uint32_t address, uint64_t length) const {
        std::string out;
        const uint64_t end = uint64_t{address} + length;
        for (unsigned i = 0; i < sections_; ++i) {
            const uint64_t start = Section(i, 12);
            const uint64_t size = Section(i, 8) ? Section(i, 8) : Section(i, 16);
            const uint64_t from = std::max<uint64_t>(start, address);
            const uint64_t to = std::min(start + size, end);
            if (from >= to) continue;
            const uint64_t inFile = std::min<uint64_t>(RawSize(i), to - start);
            // Appended piece by piece: GCC 12 warns wrongly about "literal" + std::string.
            out.append("@").append(std::to_string(from - address)).append(":");
            if (from - start < inFile)
                out += Bytes(Section(i, 20) + (from - start), inFile - (from - start));
            out.append("+")
                .append(std::to_string(to - std::max(from, start + inFile)))
                .append("z;");
        }
        return out;
    }

    // Where the debug entries and the symbol table are, and where the appended data starts.
    uint64_t SymbolTableSize() const {
        const uint64_t symbols = 18 * uint64_t{U32(signature_ + 16)};
        return symbols + std::max<uint32_t>(U32(U32(signature_ + 12) + symbols), 4);
    }
    uint64_t SectionDataEnd() const {
        uint64_t end = 0;
        for (unsigned i = 0; i < sections_; ++i)
            if (RawSize(i)) end = std::max<uint64_t>(end, uint64_t{Section(i, 20)} + RawSize(i));
        return end;
    }
    uint64_t FirstSectionData() const {
        uint64_t first = bytes_.size();
        for (unsigned i = 0; i < sections_; ++i)
            if (RawSize(i)) first = std::min<uint64_t>(first, Section(i, 20));
        return first;
    }

    // Every fact a commit must keep, in a fixed order, as (name, bytes).
    std::vector<std::pair<std::string, std::string>> Facts(bool dropCertificate) const {
        std::vector<std::pair<std::string, std::string>> facts;
        auto add = [&facts](std::string name, std::string bytes) {
            facts.emplace_back(std::move(name), std::move(bytes));
        };
        add("DOS header and stub", Bytes(0, signature_));
        add("file header", Masked(signature_, 24, {12}));
        // SizeOfInitializedData, SizeOfImage, CheckSum; the directories come below.
        add("optional header", Masked(optional_, directories_ - optional_, {8, 56, 64}));
        add("headers behind the section table",
            Bytes(sectionTable_ + 40 * sections_,
                  FirstSectionData() > sectionTable_ + 40 * sections_
                      ? FirstSectionData() - (sectionTable_ + 40 * sections_)
                      : 0));
        for (unsigned i = 0; i < sections_; ++i) {
            const uint64_t header = sectionTable_ + 40 * i;
            const std::string name = "section " + std::to_string(i);
            if (static_cast<int>(i) == resource_) {
                add(name + " header", Masked(header, 40, {8, 16, 20, 24, 28}));
                continue;
            }
            add(name + " header", Masked(header, 40, {12, 20, 24, 28}));
            add(name + " data", Bytes(Section(i, 20), RawSize(i)));
        }
        for (unsigned k = 0; k < 16; ++k) {
            if (k == kResources || k == kSecurity) continue;
            const std::string name = "directory " + std::to_string(k);
            add(name + " size", std::to_string(DirectorySize(k)));
            if (Directory(k) == 0) continue;
            std::string bytes = Memory(Directory(k), DirectorySize(k));
            if (k == kDebug) bytes = DebugData();
            add(name, bytes);
        }
        if (const uint32_t entry = U32(optional_ + 16)) add("entry point", Memory(entry, 64));
        if (const uint32_t symbols = U32(signature_ + 12))
            add("symbol table", Bytes(symbols, SymbolTableSize()));
        std::string appended = Bytes(SectionDataEnd(), bytes_.size());
        const uint64_t certificate = Directory(kSecurity), size = DirectorySize(kSecurity);
        if (dropCertificate && size && certificate >= SectionDataEnd() &&
            certificate + size <= bytes_.size())
            appended.erase(certificate - SectionDataEnd(), size);
        add("appended data", appended);
        return facts;
    }

  private:
    uint8_t Byte(uint64_t at) const { return at < bytes_.size() ? uint8_t(bytes_[at]) : 0; }

    // The debug directory's entries: in the file data of the last section, in table order,
    // that starts at or below the directory's address; whole entries only.
    void FindDebugEntries() {
        const uint32_t address = Directory(kDebug), size = DirectorySize(kDebug);
        for (unsigned i = 0; address && size && i < sections_; ++i) {
            const uint32_t start = Section(i, 12);
            if (start > address || (i + 1 < sections_ && Section(i + 1, 12) <= address)) continue;
            const uint64_t first = uint64_t{Section(i, 20)} + (address - start);
            const uint64_t end =
                std::min<uint64_t>(uint64_t{Section(i, 20)} + RawSize(i), bytes_.size());
            const uint64_t count = size % 28 == 0 ? size / 28 : size;
            for (uint64_t n = 0; n < count && first + 28 * (n + 1) <= end; ++n)
                debugEntries_.push_back(first + 28 * n);
            return;
        }
    }

    // The entries with their own addresses and file positions masked, each followed by the
    // data it points at, read through the file and through memory.
    std::string DebugData() const {
        std::string out;
        for (uint64_t entry : debugEntries_) {
            // Position or address 0: the data is not in the file, or not loaded.
            const uint32_t dataSize = U32(entry + 16);
            out += Bytes(entry, 28) + "|";
            if (const uint32_t position = U32(entry + 24)) out += Bytes(position, dataSize);
            out += "|";
            if (const uint32_t address = U32(entry + 20)) out += Memory(address, dataSize);
        }
        return out;
    }

    const std::string& bytes_;
    std::string masked_;
    uint64_t signature_ = 0, optional_ = 0, directories_ = 0, sectionTable_ = 0;
    uint32_t directoryCount_ = 0;
    unsigned sections_ = 0;
    int resource_ = -1;
    std::vector<uint64_t> debugEntries_;  // file positions
};

}  // namespace

std::string ChangedOutsideResources(const std::string& before, const std::string& after) {
    const Image old(before), now(after);
    if (now.Directory(kSecurity) || now.DirectorySize(kSecurity))
        return "a security directory is left";
    const auto expected = old.Facts(true), actual = now.Facts(false);
    if (expected.size() != actual.size()) return "a different number of headers";
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) return expected[i].first + " changed";
    return {};
}

}  // namespace kolvane::testing
