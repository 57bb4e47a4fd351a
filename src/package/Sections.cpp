/*
 * Finds, reads, adds and removes named sections, each a start marker, payload and end marker.
 * Names are upper-cased before lookup, and the start marker carries kNameEnd after the name, so it
 * is one byte longer than the end marker. The first start marker and the first end marker of a
 * name are looked up independently, so they need not belong to the same section.
 */
#include "package/Sections.h"

#include "package/Markers.h"

namespace kolvane {

namespace {

// Where the first start and first end marker of a name stand, if found, and how long each is.
struct SectionMarkers {
    std::optional<uint64_t> start;
    std::optional<uint64_t> end;
    uint64_t startLength;
    uint64_t endLength;
};

SectionMarkers FindMarkers(const PackageImage& image, std::string_view name) {
    const std::string upper = AsciiUpper(name);
    return {image.FindFirst(MarkerKind::Start, upper + kNameEnd),
            image.FindFirst(MarkerKind::End, upper), kPrefixLength + upper.size() + 1,
            kPrefixLength + upper.size()};
}

}  // namespace

std::optional<SectionPayload> FindSection(const PackageImage& image, std::string_view name) {
    const SectionMarkers found = FindMarkers(image, name);
    if (!found.start) return std::nullopt;
    const uint64_t payload = *found.start + found.startLength;
    // An end marker that is missing, or stands before the payload, gives an empty payload.
    if (found.end && *found.end >= payload) return SectionPayload{payload, *found.end - payload};
    return SectionPayload{payload, 0};
}

bool ExtractSection(const PackageImage& image, std::string_view name, std::string& data) {
    const std::optional<SectionPayload> payload = FindSection(image, name);
    if (!payload) return false;
    data = image.Substr(payload->position, payload->length);
    return true;
}

void AppendSection(std::string_view name, std::string payload, PackageImage& target) {
    if (name.empty()) return;
    target.Append(SectionStartMarker(name));
    target.Append(std::move(payload));
    target.Append(SectionEndMarker(name));
}

void DeleteSection(std::string_view name, PackageImage& target) {
    const SectionMarkers found = FindMarkers(target, name);
    if (!found.start || !found.end) return;
    const uint64_t stop = *found.end + found.endLength;
    // An end marker before the start marker leaves the image unchanged.
    if (stop <= *found.start) return;
    target.Erase(*found.start, stop - *found.start);
}

bool RemoveSections(std::string_view name, PackageImage& target) {
    const uint64_t before = target.Size();
    // Each pass deletes at most one section; the loop stops on the first pass that erases nothing,
    // and the result compares with the size before any pass.
    for (uint64_t size = before;; size = target.Size()) {
        DeleteSection(name, target);
        if (target.Size() == size) return target.Size() != before;
    }
}

}  // namespace kolvane
