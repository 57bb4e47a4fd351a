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
    // "%~dp0" is the batch's own folder, "%~f0" the batch itself.
    return "del \"%~dp0" + name + "\"\r\ndel \"%~f0\"\r\n";
}

}  // namespace kolvane
