/*
 * Decides from a runtime's registry values whether the carried redistributable must run, and reads
 * its exit code. JudgeRuntime compares version numbers; ResultOfExitCode maps codes to three
 * outcomes.
 */
#include "installer/Prerequisite.h"

#include <tuple>

namespace kolvane {

namespace {

constexpr uint32_t kNewerInstalled = 1638;   // ERROR_PRODUCT_VERSION
constexpr uint32_t kRestartRequired = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED

}  // namespace

RuntimeState JudgeRuntime(const RuntimeRecord& record, const FileVersion& bundled) {
    // "Installed" must be exactly 1, and each version number must be present.
    if (record.installed != 1u || !record.major || !record.minor || !record.build)
        return RuntimeState::Missing;
    const auto installed = std::tuple(*record.major, *record.minor, *record.build);
    const auto needed = std::tuple<uint32_t, uint32_t, uint32_t>(bundled.parts[0], bundled.parts[1],
                                                                 bundled.parts[2]);
    // Compares lexicographically: installed 14.38.5 against carried 14.40.1 is Older, because 38 <
    // 40. The carried version's fourth part plays no role.
    return installed < needed ? RuntimeState::Older : RuntimeState::Present;
}

RedistributableResult ResultOfExitCode(uint32_t code) {
    // A newer runtime already there counts as a success.
    if (code == 0 || code == kNewerInstalled) return RedistributableResult::Installed;
    if (code == kRestartRequired) return RedistributableResult::RestartNeeded;
    return RedistributableResult::Failed;
}

}  // namespace kolvane
