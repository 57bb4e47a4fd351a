#include "script/ProjectRules.h"

#include <algorithm>

#include "script/PathParts.h"

namespace kolvane {

namespace {

constexpr std::string_view kGuidForm = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string NoPlainName(std::string_view what, std::string_view line) {
    return std::string(what) + " " + Quote(line) +
           " has no plain file name after its last \"\\\": " + Quote(FileNamePart(line));
}

}  // namespace

bool IsRegistrableFormat(std::string_view format) {
    return format.starts_with("*.") && format != "*.*";
}

std::optional<std::string> FileTypeRefusal(std::string_view format) {
    if (!IsRegistrableFormat(format)) return std::nullopt;
    const std::string_view extension = format.substr(2);
    const std::string refused = "the file type " + Quote(format) + " is refused: ";
    // A blank ends the command the shell reads, and a separator reaches another key.
    if (extension.empty() || extension.find_first_of("\\/ \t") != std::string_view::npos)
        return refused + "its extension is empty or holds \"\\\", \"/\" or a blank";
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    if (std::find(std::begin(kReservedExtensions), std::end(kReservedExtensions), lower) !=
        std::end(kReservedExtensions))
        return refused + "Windows runs or opens such files itself";
    return std::nullopt;
}

bool IsRegistryGuid(std::string_view guid) {
    if (guid.size() != kGuidForm.size()) return false;
    for (size_t i = 0; i < guid.size(); ++i) {
        const bool matches = kGuidForm[i] == 'X' ? IsHexDigit(guid[i]) : guid[i] == kGuidForm[i];
        if (!matches) return false;
    }
    return true;
}

std::string GuidRefusal(std::string_view guid) {
    return "the GUID " + Quote(guid) + " is not in the registry form " + std::string(kGuidForm);
}

std::optional<std::string> FileLineRefusal(std::string_view line) {
    if (IsPlainFileName(FileNamePart(line))) return std::nullopt;
    return NoPlainName("the file", line);
}

std::optional<std::string> ShortcutRefusal(std::string_view shortCut) {
    const std::string_view name = FileNamePart(shortCut);
    if (name.empty() || IsPlainFileName(name)) return std::nullopt;
    return NoPlainName("the shortcut", shortCut);
}

std::optional<std::string> ProjectRefusal(const ProjectScript& script) {
    for (const std::string& file : script.files)
        if (std::optional<std::string> refusal = FileLineRefusal(file)) return refusal;
    if (std::optional<std::string> refusal = ShortcutRefusal(script.shortCut)) return refusal;
    if (std::optional<std::string> refusal = FileTypeRefusal(script.format)) return refusal;
    if (!script.guid.empty() && !IsRegistryGuid(script.guid)) return GuidRefusal(script.guid);
    return std::nullopt;
}

}  // namespace kolvane
