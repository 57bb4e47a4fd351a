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
    // The longest name a folder entry takes.
    constexpr size_t kLongestName = 255;
    if (name.empty() || name.size() > kLongestName || name == "." || name == "..") return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:<>\"|?*").find(c) != std::string_view::npos)
            return false;
    // The system drops dots and blanks at the end: "x.." would be written as "x".
    if (name.ends_with('.') || name.ends_with(' ')) return false;
    // The system takes these names for its devices in every folder, with blanks behind
    // them and with any extension: "CON.txt", "NUL .txt". "COM" and "LPT" count from 1 to
    // 9, and their superscript digits, in the ANSI code page 0xB9, 0xB2 and 0xB3, count too.
    std::string base(name.substr(0, name.find('.')));
    base.erase(base.find_last_not_of(' ') + 1);
    std::transform(base.begin(), base.end(), base.begin(), LowerAsciiChar);
    for (std::string_view device : {"con", "prn", "aux", "nul"})
        if (base == device) return false;
    const char digit = base.size() == 4 ? base[3] : '\0';
    const bool portDigit =
        (digit >= '1' && digit <= '9') || digit == '\xB9' || digit == '\xB2' || digit == '\xB3';
    return !(portDigit && (base.starts_with("com") || base.starts_with("lpt")));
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
