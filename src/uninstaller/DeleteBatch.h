#pragma once
// The text of the batch file that deletes the uninstaller once it has ended. The command
// interpreter reads a batch in the console's code page, which is not the one of any name
// the program knows: so the batch holds no path. It names the files beside it, in the
// folder it runs in.
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

inline constexpr char kDeleteBatchName[] = "delexec.bat";

// Two lines: delete `uninstallerName` beside the batch, then the batch. Nothing for a name
// that any code page could read otherwise: one that is not plain or holds a letter outside
// ASCII.
std::optional<std::string> DeleteBatchText(std::string_view uninstallerName);

}  // namespace kolvane
