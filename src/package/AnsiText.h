#pragma once
// Conversions between the program's byte strings, which are in the ANSI code page, and
// the UTF-16 that wide system calls and resource names use (AnsiText_posix.cpp,
// AnsiText_win.cpp).
#include <string>

namespace kolvane {

std::u16string AnsiToWide(const std::string& text);
// What the code page cannot show becomes '?', as the system's own conversion does.
std::string WideToAnsi(const std::u16string& text);

}  // namespace kolvane
