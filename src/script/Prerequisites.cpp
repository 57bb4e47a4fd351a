/*
 * Reads prerequisite declarations out of a script's named lines and checks them.
 * DeclaredPrerequisites splits each line and keeps it only when its name starts with the requires
 * key and the rest names a kind in kPrerequisiteKinds. PrerequisitesRefusal walks that list and
 * refuses an empty path or a repeated kind.
 */
#include "script/Prerequisites.h"

#include <algorithm>

#include "script/NamedLines.h"

namespace kolvane {

const PrerequisiteKind* FindPrerequisiteKind(std::string_view name) {
    const auto found =
        std::find_if(std::begin(kPrerequisiteKinds), std::end(kPrerequisiteKinds),
                     [name](const PrerequisiteKind& kind) { return kind.name == name; });
    // The result points into the constexpr table, so it stays valid for the whole run, and two
    // declarations of one kind hold the same pointer.
    return found == std::end(kPrerequisiteKinds) ? nullptr : &*found;
}

std::vector<DeclaredPrerequisite> DeclaredPrerequisites(
    const std::vector<std::string>& namedLines) {
    std::vector<DeclaredPrerequisite> declared;
    for (const std::string& line : namedLines) {
        const std::optional<NamedLine> named = SplitNamedLine(line);
        if (!named || !named->name.starts_with(named_keys::kRequires)) continue;
        if (const PrerequisiteKind* kind =
                FindPrerequisiteKind(named->name.substr(named_keys::kRequires.size())))
            declared.push_back({kind, line, std::string(named->value)});
    }
    return declared;
}

std::optional<std::string> PrerequisitesRefusal(const std::vector<std::string>& namedLines) {
    const std::vector<DeclaredPrerequisite> declared = DeclaredPrerequisites(namedLines);
    for (size_t i = 0; i < declared.size(); ++i) {
        const std::string quoted = "\"" + declared[i].line + "\"";
        if (declared[i].path.empty()) return "the line " + quoted + " names no file";
        // Each entry is compared with all earlier ones, so the refusal names the later of the
        // first repeated pair, in line order.
        for (size_t earlier = 0; earlier < i; ++earlier)
            if (declared[earlier].kind == declared[i].kind)
                return "the line " + quoted + " declares \"" + std::string(declared[i].kind->name) +
                       "\" a second time";
    }
    return std::nullopt;
}

}  // namespace kolvane
