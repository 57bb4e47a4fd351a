#include "uninstaller/DeleteBatch.h"

#include "script/PathParts.h"

namespace kolvane {

std::optional<std::string> DeleteBatchText(std::string_view uninstallerName) {
    if (!IsPlainFileName(uninstallerName)) return std::nullopt;
    std::string name;
    for (const char c : uninstallerName) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        // The interpreter expands "%" in a batch line; "%%" stands for one.
        name.append(c == '%' ? 2 : 1, c);
    }
    // Relative names: the interpreter runs in the batch's folder. A folder it cannot run in
    // (a network path) it swaps for its own, where it finds no batch of this name to run.
    return "del \"" + name + "\"\r\ndel \"" + std::string(kDeleteBatchName) + "\"\r\n";
}

}  // namespace kolvane
