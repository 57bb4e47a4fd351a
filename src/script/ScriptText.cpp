/*
 * Turns a script file's bytes into its lines. Valid UTF-8 is taken as it is; other text is
 * converted from the code page through UTF-16. The text is then split into lines, and any line
 * that holds a control character refuses the whole file.
 */
#include "script/ScriptText.h"

#include <stdexcept>

#include "package/Utf8.h"
#include "script/ProjectScript.h"

namespace kolvane {

std::optional<std::string> ScriptAsUtf8(std::string_view text, unsigned codePage) {
    // An editor may have put a byte-order mark before the first key.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark is dropped before the UTF-8 test, so it never ends up in front of the first key.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (IsUtf8(text)) return std::string(text);
    const std::optional<std::u16string> wide = AnsiToWide(text, codePage);
    if (!wide) return std::nullopt;
    return Utf16ToUtf8(*wide);
}

std::vector<std::string> ReadScriptLines(std::string_view text, std::string_view path) {
    const std::string cannotRead = "Cannot read file \"" + std::string(path) + "\". ";
    const std::optional<std::string> utf8 = ScriptAsUtf8(text);
    // The message starts with the file's path and then gives the reason, the same way the
    // control-character refusal does below.
    if (!utf8) throw std::runtime_error(cannotRead + kUnreadableScript);
    std::vector<std::string> lines = ScriptLines(*utf8);
    if (const std::optional<std::string> refusal = ControlCharacterRefusal(lines))
        throw std::runtime_error(cannotRead + "Its " + *refusal + ".");
    return lines;
}

}  // namespace kolvane
