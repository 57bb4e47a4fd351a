#pragma once
// Scripts are UTF-8. Scripts written before were in the ANSI code page of the machine that
// wrote them, and are no UTF-8 as soon as they hold a letter outside ASCII: such a script
// is read in a code page, the reading machine's unless one is given. An ASCII script reads
// the same either way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/AnsiText.h"

namespace kolvane {

// Why a script cannot be read, after the words that name it.
inline constexpr char kUnreadableScript[] =
    "It is no UTF-8 text, and this machine's code page does not read it either.";

// The lines of the script file `path` whose bytes are `text`. Throws std::runtime_error,
// "Cannot read file "PATH". " and why, when the text is no UTF-8 and the code page does not
// read it, and when a line holds a control character (ControlCharacterRefusal).
std::vector<std::string> ReadScriptLines(std::string_view text, std::string_view path);

// The script's text in UTF-8; nullopt when it is no UTF-8 and the code page does not
// define its bytes.
std::optional<std::string> ScriptAsUtf8(std::string_view text,
                                        unsigned codePage = kReadingCodePage);

}  // namespace kolvane
