// Whether the runtime a setup carries is on the machine, and what its redistributable's
// exit codes mean.
#include <gtest/gtest.h>

#include "installer/Prerequisite.h"

namespace kolvane {
namespace {

// Installed must be exactly 1 and all four fields present, or the runtime counts as missing.
// Major, minor and build then compare in that order against the first three numbers of the carried
// version, so 14.41.0 beats 14.40.33810 despite its lower build.
TEST(Prerequisite, TheRuntimeMustBeInstalledAndAtLeastTheCarriedOne) {
    const FileVersion bundled{{14, 40, 33810, 0}};
    const struct {
        const char* what;
        RuntimeRecord record;
        RuntimeState state;
    } cases[] = {
        {"equal", {1, 14, 40, 33810}, RuntimeState::Present},
        {"newer build", {1, 14, 40, 33811}, RuntimeState::Present},
        {"newer minor, lower build", {1, 14, 41, 0}, RuntimeState::Present},
        {"newer major", {1, 15, 0, 0}, RuntimeState::Present},
        {"older build", {1, 14, 40, 33809}, RuntimeState::Older},
        {"older minor, higher build", {1, 14, 39, 99999}, RuntimeState::Older},
        {"older major", {1, 12, 99, 99999}, RuntimeState::Older},
        {"not installed", {0, 14, 40, 33810}, RuntimeState::Missing},
        {"installed is 2", {2, 14, 40, 33810}, RuntimeState::Missing},
        {"no record", {}, RuntimeState::Missing},
        {"without Installed", {std::nullopt, 14, 40, 33810}, RuntimeState::Missing},
        {"without Major", {1, std::nullopt, 40, 33810}, RuntimeState::Missing},
        {"without Minor", {1, 14, std::nullopt, 33810}, RuntimeState::Missing},
        {"without Bld", {1, 14, 40, std::nullopt}, RuntimeState::Missing},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeRuntime(c.record, bundled), c.state) << c.what;
    // The fourth number of the file's version is no part of the runtime's.
    EXPECT_EQ(JudgeRuntime({1, 14, 40, 33810}, FileVersion{{14, 40, 33810, 9}}),
              RuntimeState::Present);
}

// Only 0 and 1638 count as installed and only 3010 as restart needed. Every other code fails,
// including 0xC0000005 read as an unsigned value.
TEST(Prerequisite, ANewerRuntimeIsSuccessAndARestartIsSuccessThatSaysSo) {
    const std::pair<uint32_t, RedistributableResult> cases[] = {
        {0, RedistributableResult::Installed},        {1638, RedistributableResult::Installed},
        {3010, RedistributableResult::RestartNeeded}, {1603, RedistributableResult::Failed},
        {1, RedistributableResult::Failed},           {1602, RedistributableResult::Failed},
        {0xC0000005, RedistributableResult::Failed},
    };
    for (const auto& [code, result] : cases) EXPECT_EQ(ResultOfExitCode(code), result) << code;
}

}  // namespace
}  // namespace kolvane
