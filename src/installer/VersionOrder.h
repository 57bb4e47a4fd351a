#pragma once
// How two versions of a product compare, as a setup decides between upgrading, repairing
// and refusing to go back to an older version.
#include <string_view>

namespace kolvane {

enum class VersionOrder { Older, Same, Newer, NotComparable };

// How `version` compares with `other`. A version is up to four numbers separated by dots,
// compared as numbers, a missing one counting as 0 ("1.2" < "1.10", "1.0" = "1.0.0.0");
// anything after the numbers ("2.0-beta", "2.0 RC1") marks a pre-release, which comes
// before the same numbers without one, and two pre-releases of the same numbers compare by
// their text. A version that does not begin with a number, or whose number passes 32 bits,
// is not comparable.
VersionOrder CompareVersions(std::string_view version, std::string_view other);

}  // namespace kolvane
