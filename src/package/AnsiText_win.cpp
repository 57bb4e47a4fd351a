// Windows implementation: the system's conversions.
#include <windows.h>

#include "package/AnsiText.h"

namespace kolvane {

std::optional<std::u16string> AnsiToWide(std::string_view text, unsigned codePage) {
    // Returns early because MultiByteToWideChar reports 0 for empty input, which would read as
    // failure below.
    if (text.empty()) return std::u16string();
    const UINT page = codePage == kReadingCodePage ? CP_ACP : codePage;
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, returns the length needed. MB_ERR_INVALID_CHARS makes it
    // return 0 on an undefined byte sequence, as it does for an unknown code page.
    const int length =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    // wchar_t is 16 bits on Windows, so the char16_t buffer can be passed through as it is.
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size,
                        reinterpret_cast<wchar_t*>(out.data()), length);
    return out;
}

std::string WideToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    // WC_NO_BEST_FIT_CHARS turns unmappable characters into the default character instead of
    // look-alikes; the first call only measures.
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide,
                                     static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(text.size()),
                        out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace kolvane
