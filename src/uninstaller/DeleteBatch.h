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

// Whether the command interpreter can run a batch in `folder`: only in a drive's folder
// ("X:\..."). A network folder it swaps for its own (the system's), where a batch started
// by name alone would be looked for in PATH.
bool InterpreterRunsIn(std::string_view folder);

// The command line that starts the batch once the uninstaller has ended: the interpreter
// `interpreter` (a full path) waits for a line from its input, which never comes, then runs
// the batch beside it, named with its folder, ".\", so that it is never looked for in PATH.
// Without delayed expansion, a "!" in a name is a letter.
std::string DeleteBatchCommand(std::string_view interpreter);

// Two lines: delete `uninstallerName` beside the batch, then the batch. Nothing for a name
// that any code page could read otherwise: one that is not plain or holds a letter outside
// ASCII.
std::optional<std::string> DeleteBatchText(std::string_view uninstallerName);

}  // namespace kolvane
