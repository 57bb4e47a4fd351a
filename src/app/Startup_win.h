#pragma once
#include <optional>
#include <string>

#include "installer/SetupArguments.h"

namespace kolvane {

// Runs before the windows exist: makes the executable's folder current and answers
// the relaunch and self-replacement protocol. It may ask the application to end; the
// rest of start-up still runs, and the program ends when its message loop starts.
// A copy relaunched from writable storage gets `arguments`; when `requested` is unattended
// or the program is a setup or an uninstaller, this process waits for it, and its messages
// go to the requested log. The result is the exit code to end with at once.
std::optional<int> RunStartupProtocol(const std::string& arguments,
                                      const SetupArguments& requested);

}  // namespace kolvane
