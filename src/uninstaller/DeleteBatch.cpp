#include "uninstaller/DeleteBatch.h"

#include "script/PathParts.h"

namespace kolvane {

bool InterpreterRunsIn(std::string_view folder) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return folder.size() >= 3 && isLetter(folder[0]) && folder[1] == ':' &&
           (folder[2] == '\\' || folder[2] == '/');
}

std::string DeleteBatchCommand(std::string_view interpreter) {
    return "\"" + std::string(interpreter) + "\" /d /v:off /c set /p kolvane_wait= & .\\" +
           std::string(kDeleteBatchName);
}

std::optional<std::string> DeleteBatchText(std::string_view uninstallerName) {
    if (!IsPlainFileName(uninstallerName)) return std::nullopt;
    std::string name;
    for (const char c : uninstallerName) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        // The interpreter expands "%" in a batch line; "%%" stands for one.
        name.append(c == '%' ? 2 : 1, c);
    }
    // Relative names: the interpreter runs in the batch's folder, which is a drive's.
    return "del \"" + name + "\"\r\ndel \"" + std::string(kDeleteBatchName) + "\"\r\n";
}

}  // namespace kolvane
