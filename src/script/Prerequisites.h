#pragma once
// Programs a product needs on the machine before it can run, which its setup carries and
// installs first when they are missing: each is declared by one named line,
// "Requires.<kind>=<path of its redistributable>".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// What the setup knows of a kind of prerequisite: how the script names it, where Windows
// records it once installed, and how users and package managers know it.
struct PrerequisiteKind {
    std::string_view name;          // after "Requires."
    std::string_view registryName;  // the key below the runtimes' key
    // The x86 runtime of a 64-bit Windows is recorded in the registry's 32-bit view; the
    // others in the 64-bit view. On a 32-bit Windows there is only one view.
    bool in32BitView;
    std::string_view title;     // as the setup names it to the user
    std::string_view wingetId;  // the package winget knows it by
};

inline constexpr PrerequisiteKind kPrerequisiteKinds[] = {
    {"vcruntime-x64", "x64", false, "Microsoft Visual C++ Redistributable (x64)",
     "Microsoft.VCRedist.2015+.x64"},
    {"vcruntime-x86", "x86", true, "Microsoft Visual C++ Redistributable (x86)",
     "Microsoft.VCRedist.2015+.x86"},
    {"vcruntime-arm64", "arm64", false, "Microsoft Visual C++ Redistributable (ARM64)",
     "Microsoft.VCRedist.2015+.arm64"},
};

// The kind the script calls `name`; nothing for a name this program does not know.
const PrerequisiteKind* FindPrerequisiteKind(std::string_view name);

struct DeclaredPrerequisite {
    const PrerequisiteKind* kind;
    std::string line;  // the whole line, as refusals name it
    std::string path;  // the redistributable, as the script names it
};

// The prerequisites that `namedLines` declare, in their order; lines of other names and of
// unknown kinds are not among them (ProjectRefusal names those).
std::vector<DeclaredPrerequisite> DeclaredPrerequisites(const std::vector<std::string>& namedLines);

// Why the declarations cannot make a setup: a kind declared twice, or a line that names no
// file. Nothing when they can.
std::optional<std::string> PrerequisitesRefusal(const std::vector<std::string>& namedLines);

}  // namespace kolvane
