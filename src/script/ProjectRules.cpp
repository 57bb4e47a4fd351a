#include "script/ProjectRules.h"

#include <algorithm>

#include "script/NamedLines.h"
#include "script/PathParts.h"
#include "script/Prerequisites.h"

namespace kolvane {

namespace {

constexpr std::string_view kExtensionLetters =
    "its extension is empty or holds other than ASCII letters, digits, \"_\" and \"-\"";
constexpr std::string_view kGuidForm = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The file system ignores case; letters outside ASCII must match exactly here, as they do in
// a project whose shortcut the builder chose from its files.
bool EqualIgnoringAsciiCase(std::string_view first, std::string_view second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

bool IsExtensionLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string NoPlainName(std::string_view what, std::string_view line) {
    return std::string(what) + " " + Quote(line) +
           " has no plain file name after its last \"\\\": " + Quote(FileNamePart(line));
}

// The program that the links start and the file type opens: one of the project's files, by
// the name after the last "\" or ":", without regard to the case of ASCII letters.
bool ShortcutIsProjectFile(const ProjectScript& script) {
    const std::string_view program = FileNamePart(script.shortCut);
    return !program.empty() &&
           std::any_of(script.files.begin(), script.files.end(),
                       [program](const std::string& file) {
                           return EqualIgnoringAsciiCase(FileNamePart(file), program);
                       });
}

}  // namespace

bool IsRegistrableFormat(std::string_view format) {
    return format.starts_with("*.") && format != "*.*";
}

std::optional<std::string> FileTypeRefusal(std::string_view format) {
    if (!IsRegistrableFormat(format)) return std::nullopt;
    const std::string_view extension = format.substr(2);
    const std::string refused = "the file type " + Quote(format) + " is refused: ";
    // Nothing else can spell a reserved extension another way ("exe." or "exe" + U+0000,
    // which Windows reads as "exe"), reach another key ("\\", "/") or end the command the
    // shell reads (a blank).
    if (extension.empty() || !std::all_of(extension.begin(), extension.end(), IsExtensionLetter))
        return refused + std::string(kExtensionLetters);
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
    if (std::optional<std::string> refusal = ControlCharacterRefusal(ProjectScriptLines(script)))
        return refusal;
    for (const std::string& file : script.files)
        if (std::optional<std::string> refusal = FileLineRefusal(file)) return refusal;
    if (std::optional<std::string> refusal = ShortcutRefusal(script.shortCut)) return refusal;
    if (std::optional<std::string> refusal = FileTypeRefusal(script.format)) return refusal;
    // The type's files open with the installed program the shortcut names; without one, a
    // setup would register nothing.
    if (IsRegistrableFormat(script.format) && !ShortcutIsProjectFile(script))
        return "the file type " + Quote(script.format) +
               " is refused: no program opens such files, as the shortcut names none of the "
               "project's files";
    if (!script.guid.empty() && !IsRegistryGuid(script.guid)) return GuidRefusal(script.guid);
    for (const std::string& line : script.namedLines)
        if (std::optional<std::string> refusal = NamedLineRefusal(line)) return refusal;
    return PrerequisitesRefusal(script.namedLines);
}

}  // namespace kolvane
