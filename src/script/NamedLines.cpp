/*
 * Splits "Name=value" lines and judges them. NamedLinesOf cuts a script's lines down to those
 * after its fixed part, placing them by the file count on a fixed line. NamedLineRefusal explains
 * why a line is not a known key. NamedValues gathers the values of one name in order. The views
 * these return point into the caller's strings and last only as long as those do.
 */
#include "script/NamedLines.h"

#include "script/Prerequisites.h"
#include "script/ProjectScript.h"

namespace kolvane {

std::optional<NamedLine> SplitNamedLine(std::string_view line) {
    const size_t equals = line.find('=');
    // A line "=x" has no name and is refused. "A=B=C" splits into "A" and "B=C"; "A=" gives an
    // empty value.
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    return NamedLine{line.substr(0, equals), line.substr(equals + 1)};
}

std::optional<std::string> NamedLineRefusal(std::string_view line) {
    namespace n = named_keys;
    const std::optional<NamedLine> named = SplitNamedLine(line);
    if (!named)
        return "the line \"" + std::string(line) + "\" after \"Format=\" is no \"Name=value\"";
    const std::string_view name = named->name;
    // A dotted name needs at least one character after the prefix: "License." alone is refused,
    // "License.de" is accepted.
    const auto dottedWithMore = [name](std::string_view prefix) {
        return name.size() > prefix.size() && name.starts_with(prefix);
    };
    if (name.starts_with(n::kRequires)) {
        const std::string_view kind = name.substr(n::kRequires.size());
        if (FindPrerequisiteKind(kind)) return std::nullopt;
        // The refusal lists every known kind, comma-separated, so the message shows the author
        // what is accepted.
        std::string known;
        for (const PrerequisiteKind& each : kPrerequisiteKinds)
            known += (known.empty() ? "" : ", ") + std::string(each.name);
        return "the line \"" + std::string(line) +
               "\" names no prerequisite this program knows: \"" + std::string(kind) +
               "\" (it knows " + known + ")";
    }
    const bool known =
        name == n::kLanguages || name == n::kLanguageFile || dottedWithMore(n::kLicenseFor);
    if (known) return std::nullopt;
    return "the line \"" + std::string(line) + "\" names no setting this program knows: \"" +
           std::string(name) + "\"";
}

std::vector<std::string_view> NamedValues(const std::vector<std::string>& lines,
                                          std::string_view name) {
    std::vector<std::string_view> values;
    for (const std::string& line : lines)
        if (const std::optional<NamedLine> named = SplitNamedLine(line);
            named && named->name == name)
            values.push_back(named->value);
    return values;
}

std::vector<std::string> NamedLinesOf(const std::vector<std::string>& scriptLines) {
    // The line with the file count is the last of the fixed lines before the files.
    if (scriptLines.size() < kLinesBeforeFiles) return {};
    const std::optional<std::string_view> countText =
        ValueAfterKey(scriptLines[kLinesBeforeFiles - 1], script_keys::kCountFiles);
    const std::optional<int> count = countText ? ParseDecimal(*countText) : std::nullopt;
    if (!count || *count < 0) return {};
    // With a count of 3, the named lines start at kLinesBeforeFiles + 3 + kLinesAfterFiles; a
    // negative or unreadable count has already given nothing.
    const size_t first = kLinesBeforeFiles + static_cast<size_t>(*count) + kLinesAfterFiles;
    // A script that ends right after its fixed lines has no named lines.
    if (first >= scriptLines.size()) return {};
    return {scriptLines.begin() + static_cast<std::ptrdiff_t>(first), scriptLines.end()};
}

}  // namespace kolvane
