#include "script/PathParts.h"

#include "package/Utf8.h"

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
    // The longest name a folder entry takes, in the UTF-16 units the system counts.
    constexpr size_t kLongestName = 255;
    if (name.empty() || name == "." || name == ".." || !IsUtf8(name) ||
        Utf16Length(name) > kLongestName)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:<>\"|?*").find(c) != std::string_view::npos)
            return false;
    // The system drops dots and blanks at the end: "x.." would be written as "x".
    if (name.ends_with('.') || name.ends_with(' ')) return false;
    // The system takes these names for its devices in every folder, with blanks behind
    // them and with any extension: "CON.txt", "NUL .txt". "COM" and "LPT" count from 1 to
    // 9, and so do the superscript digits one, two and three.
    std::string base(name.substr(0, name.find('.')));
    base.erase(base.find_last_not_of(' ') + 1);
    std::transform(base.begin(), base.end(), base.begin(), LowerAsciiChar);
    for (std::string_view device : {"con", "prn", "aux", "nul"})
        if (base == device) return false;
    if (!base.starts_with("com") && !base.starts_with("lpt")) return true;
    const std::string_view digit = std::string_view(base).substr(3);
    const bool portDigit = (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') ||
                           digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
    return !portDigit;
}

std::string SideName(std::string_view fileName, uint64_t number, std::string_view kind) {
    return std::string(".")
        .append(fileName)
        .append(".")
        .append(std::to_string(number))
        .append(".")
        .append(kind);
}

}  // namespace kolvane
