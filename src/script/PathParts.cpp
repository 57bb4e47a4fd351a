#include "script/PathParts.h"

#include <algorithm>
#include <string>

namespace kolvane {

namespace {

size_t FileNameStart(std::string_view path) {
    const size_t separator = path.find_last_of("\\:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view FileNamePart(std::string_view path) { return path.substr(FileNameStart(path)); }

std::string_view ExtensionOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < FileNameStart(path)) return {};
    return path.substr(dot);
}

std::string_view ImageSectionPrefix(std::string_view path) {
    const std::string_view extension = ExtensionOf(path);
    if (extension == ".jpg" || extension == ".jpeg") return "jpg";
    if (extension == ".bmp") return "bmp";
    if (extension == ".wmf" || extension == ".emf") return "wmf";
    if (extension == ".ico") return "ico";
    return {};
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string_view::npos)
        return false;
    // The system takes these names, with any extension, for its devices, in every folder.
    std::string base(name.substr(0, name.find('.')));
    std::transform(base.begin(), base.end(), base.begin(), LowerAsciiChar);
    for (std::string_view device : {"con", "prn", "aux", "nul"})
        if (base == device) return false;
    const bool numberedPort = base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
                              base[3] >= '1' && base[3] <= '9';
    return !numberedPort;
}

}  // namespace kolvane
