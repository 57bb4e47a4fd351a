/*
 * Compares two version strings by parsing each into up to four 32-bit numbers and the text after
 * them, then ordering by the numbers, then release before pre-release, then by that text. If
 * either string fails to parse, the pair is not comparable.
 */
#include "installer/VersionOrder.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace kolvane {

namespace {

struct ParsedVersion {
    std::array<uint32_t, 4> numbers{};
    std::string_view suffix;  // empty for a release
};

std::optional<ParsedVersion> Parse(std::string_view text) {
    ParsedVersion parsed;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t field = 0; field < parsed.numbers.size(); ++field) {
        if (at == end || *at < '0' || *at > '9') {
            if (field == 0) return std::nullopt;
            break;
        }
        // from_chars reports out of range past 32 bits, so "4294967296" makes the version not
        // comparable.
        const auto [next, error] = std::from_chars(at, end, parsed.numbers[field]);
        if (error != std::errc()) return std::nullopt;
        at = next;
        // A dot continues the numbers only when a digit follows it: "2.0." ends in a suffix.
        if (field + 1 < parsed.numbers.size() && at + 1 < end && *at == '.' && at[1] >= '0' &&
            at[1] <= '9')
            ++at;
        else
            break;
    }
    parsed.suffix = std::string_view(at, static_cast<size_t>(end - at));
    return parsed;
}

VersionOrder OrderOf(int comparison) {
    return comparison < 0 ? VersionOrder::Older
                          : comparison > 0 ? VersionOrder::Newer : VersionOrder::Same;
}

}  // namespace

VersionOrder CompareVersions(std::string_view version, std::string_view other) {
    const std::optional<ParsedVersion> a = Parse(version);
    const std::optional<ParsedVersion> b = Parse(other);
    if (!a || !b) return VersionOrder::NotComparable;
    // std::array compares element by element: "1.2" gives {1,2,0,0}, which is less than
    // {1,10,0,0}.
    if (a->numbers != b->numbers) return OrderOf(a->numbers < b->numbers ? -1 : 1);
    // When only one has a suffix, that one is the pre-release and comes first: "2.0-beta" is Older
    // than "2.0".
    if (a->suffix.empty() != b->suffix.empty()) return OrderOf(a->suffix.empty() ? 1 : -1);
    return OrderOf(a->suffix.compare(b->suffix));
}

}  // namespace kolvane
