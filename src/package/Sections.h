#pragma once
// Named sections over an image: lookups always see the first occurrence of each marker
// in the whole image, wherever it stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/PackageImage.h"

namespace kolvane {

// Where the payload of a section lies in its image.
struct SectionPayload {
    uint64_t position;
    uint64_t length;
};

// The payload that ExtractSection would read, located without reading it: nothing when
// the start marker of `name` is missing, an empty payload when its end marker is.
std::optional<SectionPayload> FindSection(const PackageImage& image, std::string_view name);

// True when the start marker of `name` is found. `data` then receives the bytes between
// it and the first end marker of `name`, or nothing when that end marker is missing or
// stands before the payload. A false result leaves `data` as it was.
bool ExtractSection(const PackageImage& image, std::string_view name, std::string& data);

// Adds start marker, payload and end marker at the end of `target`; an empty name adds
// nothing. An existing section of the same name is left alone and keeps winning lookups.
void AppendSection(std::string_view name, std::string payload, PackageImage& target);

// Removes the first start marker through the end of the first end marker of `name`, when
// that end marker lies behind the start of the start marker.
void DeleteSection(std::string_view name, PackageImage& target);

// Deletes sections of `name` until a deletion changes nothing; true when any went.
// Used so that a name appended again leaves no earlier section to win the lookups.
bool RemoveSections(std::string_view name, PackageImage& target);

}  // namespace kolvane
