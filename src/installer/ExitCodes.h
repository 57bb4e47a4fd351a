#pragma once
// What the setup and the uninstaller tell whoever started them when they end, so that
// unattended deployments can tell success from each kind of failure.

namespace kolvane::exit_codes {

inline constexpr int kSuccess = 0;
inline constexpr int kDamagedProgram = 1;  // the role marker is none of ours
inline constexpr int kFileNotWritten = 2;
inline constexpr int kRegistryFailure = 3;
inline constexpr int kDamagedSetup = 4;
inline constexpr int kElevationRefused = 5;
inline constexpr int kFilesLeft = 6;  // the uninstaller left files that are in use
inline constexpr int kDestinationRefused = 7;  // "/D=" named no folder, or no full path
// Uninstalled, but files still in use are deleted only when the computer restarts; or
// installed, but a prerequisite the setup installed first is complete only then.
inline constexpr int kRestartNeeded = 8;
// A newer version of the product is installed, and the setup did not replace it.
inline constexpr int kDowngradeRefused = 9;
// A prerequisite is missing and could not be installed; nothing of the product was written.
inline constexpr int kPrerequisiteFailed = 10;

}  // namespace kolvane::exit_codes
