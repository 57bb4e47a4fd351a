/*
 * Splits a setup file into its PE image and the package appended after it, and builds such a file
 * back. PackageStart walks the section table to find where the image's raw data ends. ReadPackage
 * reads from there a run of sections, each framed as start marker, name, a 0xB6 byte, payload, and
 * end marker followed by the name. WithPackage cuts the file at the same point and appends
 * sections in that same framing.
 */
#include "PackageReader.h"

#include <cstdint>
#include <cstring>

namespace kolvane::e2e {

namespace {

// Checks the bounds first, so a short or damaged file throws instead of reading past the string.
uint32_t Read32(const std::string& bytes, size_t at) {
    if (at + 4 > bytes.size()) throw std::runtime_error("truncated PE headers");
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t Read16(const std::string& bytes, size_t at) {
    if (at + 2 > bytes.size()) throw std::runtime_error("truncated PE headers");
    uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

}  // namespace

// The end of the last section's raw data: where appended bytes begin.
size_t PackageStart(const std::string& file) {
    // Offset 0x3C holds the PE header's position, as the PE format defines it.
    const size_t pe = Read32(file, 0x3C);
    if (file.compare(pe, 4, std::string("PE\0\0", 4)) != 0) throw std::runtime_error("no PE signature");
    // The section count sits 6 bytes past the signature and the optional header's size 20 bytes
    // past it; the table follows the 24 bytes of signature and file header.
    const size_t sections = Read16(file, pe + 6);
    const size_t optionalSize = Read16(file, pe + 20);
    const size_t table = pe + 24 + optionalSize;
    size_t end = 0;
    for (size_t i = 0; i < sections; ++i) {
        const size_t header = table + i * 40;
        // Each 40-byte header gives the raw size at +16 and the raw offset at +20; the maximum
        // covers sections stored out of order. For example, 0x400+0x200 and 0x600+0x1000 give
        // 0x1600. With no sections the result is 0.
        end = std::max<size_t>(end, size_t{Read32(file, header + 20)} + Read32(file, header + 16));
    }
    return end;
}

std::vector<PackagedSection> ReadPackage(const std::string& file) {
    // Built from pieces so that this program's own bytes hold no whole marker either.
    const std::string start = std::string("SO") + "!#";
    const std::string end = std::string("EO") + "!#";
    std::vector<PackagedSection> package;
    size_t at = PackageStart(file);
    // Each section must begin exactly where the previous one ended, so a gap or stray byte throws;
    // a file that ends with its image gives an empty package.
    while (at < file.size()) {
        if (file.compare(at, start.size(), start) != 0)
            throw std::runtime_error("no section starts at " + std::to_string(at));
        const size_t nameEnd = file.find('\xB6', at + start.size());
        if (nameEnd == std::string::npos) throw std::runtime_error("unterminated section name");
        PackagedSection section;
        section.name = file.substr(at + start.size(), nameEnd - at - start.size());
        const std::string endMarker = end + section.name;
        // The end marker carries the name, so the payload runs to the first end marker with this
        // section's name after the 0xB6 byte.
        const size_t payloadEnd = file.find(endMarker, nameEnd + 1);
        if (payloadEnd == std::string::npos) throw std::runtime_error("section " + section.name + " never ends");
        section.payload = file.substr(nameEnd + 1, payloadEnd - nameEnd - 1);
        package.push_back(std::move(section));
        at = payloadEnd + endMarker.size();
    }
    return package;
}

std::string WithPackage(const std::string& file, const std::vector<PackagedSection>& package) {
    // Keeps only the image, dropping whatever package the file already carried.
    std::string result = file.substr(0, PackageStart(file));
    for (const PackagedSection& section : package)
        result += std::string("SO") + "!#" + section.name + '\xB6' + section.payload + "EO" + "!#" + section.name;
    return result;
}

}  // namespace kolvane::e2e
