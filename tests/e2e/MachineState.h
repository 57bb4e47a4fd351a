#pragma once
// What an installation may touch, read whole so that a test can compare before and after:
// every file and folder below the destination with its bytes, the list of installed
// programs, HKEY_CLASSES_ROOT and the user's three shell folders that take links.
#include <map>
#include <string>
#include <vector>

namespace kolvane::e2e {

struct MachineState {
    // "<where>|<path>" to its bytes or values, such as "dest|sub\a.txt", "dest|sub\"
    // (a folder), "HKCR|.doc|" (a default value) or "Desktop|app.lnk".
    std::map<std::string, std::string> things;
};

MachineState ReadMachineState(const std::string& destination);

// Each thing that is not the same in both, with what differs; empty when they match.
std::vector<std::string> Differences(const MachineState& before, const MachineState& after);

}  // namespace kolvane::e2e
