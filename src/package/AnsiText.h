#pragma once
// Text in a Windows ANSI code page, as scripts were written before they were UTF-8, and as
// resource names sort (AnsiText_posix.cpp, AnsiText_win.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

// The reading machine's code page: the system's ANSI code page on Windows, 1252 elsewhere.
inline constexpr unsigned kReadingCodePage = 0;

// nullopt when `text` holds a byte sequence the code page does not define, or the code page
// is not known here.
std::optional<std::u16string> AnsiToWide(std::string_view text,
                                         unsigned codePage = kReadingCodePage);
// What the reading machine's code page cannot show becomes '?', as the system's own
// conversion does; only resource names are compared this way.
std::string WideToAnsi(const std::u16string& text);

}  // namespace kolvane
