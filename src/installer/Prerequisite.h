#pragma once
// Whether a prerequisite is on the machine, as Windows records it, and what its
// redistributable's exit code means.
#include <cstdint>
#include <optional>

#include "package/FileVersion.h"

namespace kolvane {

// The values Windows keeps for an installed Visual C++ runtime: "Installed", "Major",
// "Minor" and "Bld" (DWORDs); each missing one, or one of another type, is nothing.
struct RuntimeRecord {
    std::optional<uint32_t> installed;
    std::optional<uint32_t> major;
    std::optional<uint32_t> minor;
    std::optional<uint32_t> build;
};

enum class RuntimeState {
    Present,
    Missing,  // not recorded as installed, or its version cannot be read
    Older,    // installed, but older than the redistributable the setup carries
};

// The runtime of `record` measured against the redistributable of version `bundled`: its
// first three numbers are the runtime's major, minor and build numbers.
RuntimeState JudgeRuntime(const RuntimeRecord& record, const FileVersion& bundled);

// The switches that install a redistributable without a window and without restarting.
inline constexpr char kRedistributableSwitches[] = "/install /quiet /norestart";

enum class RedistributableResult {
    Installed,      // 0, or 1638: a newer version of the runtime is installed
    RestartNeeded,  // 3010: installed, complete once Windows restarts
    Failed,
};

RedistributableResult ResultOfExitCode(uint32_t code);

}  // namespace kolvane
