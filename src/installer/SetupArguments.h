#pragma once
// The switches of an unattended setup or uninstall, read from the arguments behind the
// program's name.
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

struct SetupArguments {
    bool silent = false;                     // "/S": no window; messages go to the log
    std::optional<std::string> destination;  // "/D=FOLDER", the setup only
    std::string logFile;                     // "/LOG=FILE", quoted when it holds blanks
};

// "/S" and "/LOG=FILE" anywhere, compared exactly; "/D=" takes the rest of the line,
// blanks included, as it must come last. Anything else is left alone: the start-up
// protocol's own arguments keep their meaning, and unknown ones change nothing.
SetupArguments ParseSetupArguments(std::string_view arguments);

}  // namespace kolvane
