/*
 * Converts between the program's UTF-8 and Windows' UTF-16 wchar_t text using the exact
 * conversions of Utf8.h. Each failure throws std::runtime_error quoting a displayable copy of the
 * text. The case helpers go through UTF-16 so that the system's rules apply to whole characters.
 */
#include "package/WideText_win.h"

#include <windows.h>

#include <stdexcept>

#include "package/Utf8.h"

namespace kolvane {

namespace {

[[noreturn]] void Refuse(const std::string& shown) {
    throw std::runtime_error("The name \"" + shown + "\" is not valid Unicode text.");
}

}  // namespace

std::wstring Wide(std::string_view text) {
    // Windows ends a text at its first zero: the rest would be dropped without a word, and
    // "*.exe" + U+0000 + "x" would name ".exe".
    if (text.find('\0') != std::string_view::npos)
        throw std::runtime_error("The name \"" + Utf8ForDisplay(text) +
                                 "\" holds a zero character (U+0000, shown as U+FFFD), at "
                                 "which Windows would cut it short.");
    const std::optional<std::u16string> wide = Utf8ToUtf16(text);
    if (!wide) Refuse(Utf8ForDisplay(text));
    // On Windows wchar_t has 16 bits, so the char16_t units serve as they are.
    return {reinterpret_cast<const wchar_t*>(wide->data()), wide->size()};
}

std::optional<std::string> TryNarrow(std::wstring_view text) {
    return Utf16ToUtf8({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

std::string Narrow(std::wstring_view text) {
    std::optional<std::string> narrow = TryNarrow(text);
    if (!narrow)
        Refuse(Utf8ForDisplay({reinterpret_cast<const char16_t*>(text.data()), text.size()}));
    return std::move(*narrow);
}

bool EqualIgnoringCase(std::string_view first, std::string_view second) {
    const std::wstring a = Wide(first);
    const std::wstring b = Wide(second);
    // Lengths are passed, so no terminator is relied on; TRUE asks for a comparison that ignores
    // case.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::string LowerCase(std::string_view text) {
    std::wstring wide = Wide(text);
    // Lowers the buffer in place over exactly its length, then converts back, which can throw like
    // any Narrow.
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

}  // namespace kolvane
