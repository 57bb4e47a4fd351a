#include "builder/FormatSize_win.h"

#include <windows.h>

#include "builder/FormatSize.h"

namespace kolvane {

std::string FormatSize(int64_t bytes) {
    wchar_t separator[8] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // The sizes are written with one byte between the digits.
    const bool oneByte = separator[0] > 0 && separator[0] < 0x80;
    return FormatSize(bytes, oneByte ? static_cast<char>(separator[0]) : '.');
}

}  // namespace kolvane
