// The file version of a program, read from its version resource as Explorer shows it.
#include <gtest/gtest.h>

#include "package/FileVersion.h"
#include "support/PeFixture.h"

namespace kolvane {
namespace {

std::string ProgramWithResources(std::vector<testing::FixtureResource> resources,
                                 bool pe32Plus = false) {
    testing::PeLayout layout;
    layout.pe32Plus = pe32Plus;
    layout.resources = std::move(resources);
    return testing::BuildPe(layout);
}

TEST(FileVersion, IsReadFromTheVersionResourceOfEitherKindOfProgram) {
    const std::string version = testing::VersionResource({14, 40, 33810, 7});
    for (bool pe32Plus : {false, true}) {
        const std::string program = ProgramWithResources(
            {{{3, {}}, {1, {}}, 0, "icon"}, {{16, {}}, {1, {}}, 1033, version}}, pe32Plus);
        const std::optional<FileVersion> read = ReadFileVersion(program);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(FileVersionText(*read), "14.40.33810.7");
    }
}

TEST(FileVersion, NoneWithoutAProgramOrItsVersionResource) {
    const std::string version = testing::VersionResource({1, 2, 3, 4});
    std::string noFixedPart = version;
    noFixedPart[40] = 0;  // the fixed part's signature
    const std::string program = ProgramWithResources({{{16, {}}, {1, {}}, 0, version}});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no program", "MZ this is text"},
        {"empty", ""},
        {"no version resource", ProgramWithResources({{{3, {}}, {1, {}}, 0, "icon"}})},
        {"a version resource without its fixed part",
         ProgramWithResources({{{16, {}}, {1, {}}, 0, noFixedPart}})},
        {"cut in its resources", program.substr(0, testing::kFixtureResourceRaw + 0x40)},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFileVersion(c.bytes), std::nullopt) << c.what;
}

TEST(FileVersion, TextIsExactlyFourNumbers) {
    // 65535 is accepted, so each part is a 16-bit number.
    EXPECT_EQ(ParseFileVersion("14.40.33810.0"), (FileVersion{{14, 40, 33810, 0}}));
    EXPECT_EQ(ParseFileVersion("0.0.0.65535"), (FileVersion{{0, 0, 0, 65535}}));
    // Refused texts include those with three or five parts, a part of 65536, an empty part,
    // letters, a trailing space, a plus sign and a minus sign.
    for (const char* text : {"", "14.40.33810", "14.40.33810.0.1", "14.40.65536.0", "14..1.0",
                             "a.b.c.d", "14.40.33810.0 ", "+1.2.3.4", "1.2.3.-4"})
        EXPECT_EQ(ParseFileVersion(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kolvane
