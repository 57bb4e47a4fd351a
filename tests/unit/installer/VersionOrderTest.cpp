// Versions compare as numbers, field by field, with a pre-release before its release.
#include "installer/VersionOrder.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

// Turns a result into a word so that a failing EXPECT_EQ prints it readably; "?" is reached only
// by a value outside the four.
const char* Name(VersionOrder order) {
    switch (order) {
        case VersionOrder::Older: return "older";
        case VersionOrder::Same: return "same";
        case VersionOrder::Newer: return "newer";
        case VersionOrder::NotComparable: return "not comparable";
    }
    return "?";
}

// Gives the expected result for the same pair swapped; Same and NotComparable read the same both
// ways.
VersionOrder Mirror(VersionOrder order) {
    switch (order) {
        case VersionOrder::Older: return VersionOrder::Newer;
        case VersionOrder::Newer: return VersionOrder::Older;
        default: return order;
    }
}

// Fields compare as integers, so 1.2 is before 1.10 and 01 equals 1, and missing fields count as
// zero. A suffix after a dash or blank makes a pre-release that sorts before its release but after
// any earlier version. A version not starting with a digit, or with a field past 32 bits, is not
// comparable.
TEST(VersionOrder, ComparesNumbersFieldByFieldAndPreReleasesBeforeTheirRelease) {
    const struct {
        const char* version;
        const char* other;
        VersionOrder order;
    } cases[] = {
        {"1.2", "1.10", VersionOrder::Older},
        {"1.0", "1.0.0.0", VersionOrder::Same},
        {"2024.3", "2023.12", VersionOrder::Newer},
        {"1.0", "2.0", VersionOrder::Older},
        {"1.9.9.9", "2", VersionOrder::Older},
        {"01.2", "1.2", VersionOrder::Same},
        {"2.0-beta", "2.0", VersionOrder::Older},
        {"2.0 RC1", "2.0", VersionOrder::Older},
        {"2.0-beta", "1.9", VersionOrder::Newer},
        {"2.0-beta", "2.0-rc", VersionOrder::Older},
        {"2.0-rc", "2.0-rc", VersionOrder::Same},
        {"4294967295", "4294967294", VersionOrder::Newer},
        {"beta", "1.0", VersionOrder::NotComparable},
        {"", "1.0", VersionOrder::NotComparable},
        {"v2.0", "1.0", VersionOrder::NotComparable},
        {"4294967296", "1", VersionOrder::NotComparable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Name(CompareVersions(c.version, c.other)), std::string(Name(c.order)))
            << c.version << " against " << c.other;
        // Each case is also checked reversed, so every result must mirror.
        EXPECT_EQ(Name(CompareVersions(c.other, c.version)), std::string(Name(Mirror(c.order))))
            << c.other << " against " << c.version;
    }
}

}  // namespace
}  // namespace kolvane
