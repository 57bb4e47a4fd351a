/*
 * Reads at most the last `window` bytes of the source, then searches them backwards: first for the
 * last end marker, then for the last start marker that ends before it. It returns the text between
 * the two.
 */
#include "package/TailSection.h"

#include <algorithm>

#include "package/Markers.h"

namespace kolvane {

std::optional<std::string> SectionNearEnd(const ByteSource& source, std::string_view name,
                                          size_t window) {
    const uint64_t size = source.Size();
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size, window));
    std::string tail(length, '\0');
    source.Read(size - length, tail.data(), length);
    const std::string start = SectionStartMarker(name);
    const std::string end = SectionEndMarker(name);
    const size_t endAt = tail.rfind(end);
    // Requiring `endAt` to be at least the start marker's length keeps the subtraction below from
    // wrapping, and leaves room for a whole start marker before the end one.
    if (endAt == std::string::npos || endAt < start.size()) return std::nullopt;
    const size_t startAt = tail.rfind(start, endAt - start.size());
    if (startAt == std::string::npos) return std::nullopt;
    return tail.substr(startAt + start.size(), endAt - startAt - start.size());
}

}  // namespace kolvane
