#pragma once
// The program's text is UTF-8; the system's wide calls take UTF-16. These conversions are
// exact: a byte sequence that is no UTF-8, or a surrogate without its partner, does not
// convert, so no name ever turns into a look-alike ("?" or a best-fit letter) on its way.
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool IsUtf8(std::string_view text);

std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// How many UTF-16 units `text` takes, which is what the system's name limits count; the
// text must be UTF-8.
size_t Utf16Length(std::string_view text);

// `text` for a message: what is no UTF-8, and U+0000, show as U+FFFD, so a message can name a
// name that does not convert, whole.
std::string Utf8ForDisplay(std::string_view text);
std::string Utf8ForDisplay(std::u16string_view text);

}  // namespace kolvane
