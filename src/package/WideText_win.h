#pragma once
// The one place where the program's UTF-8 text meets the system's UTF-16. A text that does
// not convert exactly throws std::runtime_error naming it; nothing is ever replaced by "?"
// or a best-fit look-alike, which would name another file. Wide also refuses a text that
// holds U+0000, which the system would take for its end.
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
// For text read from places others write to: nullopt where Narrow would throw.
std::optional<std::string> TryNarrow(std::wstring_view text);

// Both compare and change case by the system's rules, as it does for file names and keys.
bool EqualIgnoringCase(std::string_view first, std::string_view second);
std::string LowerCase(std::string_view text);

}  // namespace kolvane
