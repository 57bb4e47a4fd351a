#include "script/NamedLines.h"

namespace kolvane {

std::optional<NamedLine> SplitNamedLine(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    return NamedLine{line.substr(0, equals), line.substr(equals + 1)};
}

std::optional<std::string> NamedLineRefusal(std::string_view line) {
    namespace n = named_keys;
    const std::optional<NamedLine> named = SplitNamedLine(line);
    if (!named)
        return "the line \"" + std::string(line) + "\" after \"Format=\" is no \"Name=value\"";
    const std::string_view name = named->name;
    const auto dottedWithMore = [name](std::string_view prefix) {
        return name.size() > prefix.size() && name.starts_with(prefix);
    };
    const bool known = name == n::kLanguages || name == n::kLanguageFile ||
                       dottedWithMore(n::kLicenseFor) || dottedWithMore(n::kRequires);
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

}  // namespace kolvane
