#pragma once
// Lines an author may add behind the script's fixed ones: "Name=value", in any order. They
// carry what the builder's window has no field for; a script without them reads and
// compiles as one written before they existed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

namespace named_keys {
inline constexpr std::string_view kLanguages = "Languages";
inline constexpr std::string_view kLanguageFile = "LanguageFile";
// Followed by a language tag: "License.de".
inline constexpr std::string_view kLicenseFor = "License.";
// Followed by the kind of prerequisite: "Requires.vcruntime-x64".
inline constexpr std::string_view kRequires = "Requires.";
}  // namespace named_keys

struct NamedLine {
    std::string_view name;   // before the first "="
    std::string_view value;  // after it, exactly as it stands
};

// The line split at its first "="; nothing when it has none or no name before it.
std::optional<NamedLine> SplitNamedLine(std::string_view line);

// Why `line` is no named line this program knows: it has no "Name=" or a name that is
// none of named_keys (the dotted ones need something after the dot). Nothing when known.
std::optional<std::string> NamedLineRefusal(std::string_view line);

// The values of the lines named `name` exactly, in their order.
std::vector<std::string_view> NamedValues(const std::vector<std::string>& lines,
                                          std::string_view name);

// The named lines of a script read whole, as the setup reads it: the lines behind its
// "Format=" line, which the count of files places. Nothing when the count is no number.
std::vector<std::string> NamedLinesOf(const std::vector<std::string>& scriptLines);

}  // namespace kolvane
