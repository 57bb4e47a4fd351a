#pragma once
// The uninstaller's last step: a two-line batch file in the current folder (the
// installation folder) deletes the uninstaller and itself once the uninstaller has ended.
#include <windows.h>

#include <functional>

namespace kolvane {

// Writes "delexec.bat" and starts it hidden, to run once this process has ended.
// `shareWriter`, if set, is handed the handle that keeps the batch waiting, so that a copy
// that started this one holds it too. False, with nothing written or started, when the
// uninstaller's folder is one the command interpreter cannot run in (InterpreterRunsIn):
// the uninstaller then stays.
bool StartDeleteBatch(const std::function<void(HANDLE)>& shareWriter);

}  // namespace kolvane
