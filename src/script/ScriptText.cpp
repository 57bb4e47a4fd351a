#include "script/ScriptText.h"

#include "package/Utf8.h"

namespace kolvane {

std::optional<std::string> ScriptAsUtf8(std::string_view text, unsigned codePage) {
    // An editor may have put a byte-order mark before the first key.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (IsUtf8(text)) return std::string(text);
    const std::optional<std::u16string> wide = AnsiToWide(text, codePage);
    if (!wide) return std::nullopt;
    return Utf16ToUtf8(*wide);
}

}  // namespace kolvane
