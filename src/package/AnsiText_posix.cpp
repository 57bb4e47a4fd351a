// Host implementation: code page 1252 by its table, any other through iconv.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>

#include "package/AnsiText.h"

namespace kolvane {

namespace {

constexpr unsigned kWestern = 1252;

// Code page 1252 at 0x80..0x9F; its five unassigned bytes map to the same code point,
// as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up become the code point of the same value: byte 0xE9 gives
// U+00E9. Only 0x80..0x9F go through kHigh, so no byte sequence is refused.
std::u16string WesternToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto byte = static_cast<uint8_t>(ch);
        out += byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return out;
}

// Asks iconv for UTF-16LE from "CP" and the number; an encoding iconv does not know gives nullopt,
// as does any failed conversion.
std::optional<std::u16string> IconvToWide(std::string_view text, unsigned codePage) {
    const std::string from = "CP" + std::to_string(codePage);
    iconv_t handle = iconv_open("UTF-16LE", from.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> owner(handle, iconv_close);
    // Copied because iconv takes a non-const input pointer.
    std::string in(text);
    // Allows two UTF-16 units per input byte, plus one.
    std::u16string out(text.size() * 2 + 1, u'\0');
    char* inAt = in.data();
    size_t inLeft = in.size();
    auto* outAt = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    if (iconv(handle, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    // iconv shrinks outLeft as it writes, so the unused tail is cut off here.
    out.resize(out.size() - outLeft / sizeof(char16_t));
    return out;
}

}  // namespace

std::optional<std::u16string> AnsiToWide(std::string_view text, unsigned codePage) {
    // The reading code page counts as 1252 on this host and is read from the table, without iconv.
    if (codePage == kReadingCodePage || codePage == kWestern) return WesternToWide(text);
    return IconvToWide(text, codePage);
}

// Each UTF-16 unit becomes one byte. Units below 0x80 and from 0xA0 to 0xFF keep their value,
// others are searched in kHigh, and a surrogate half, matching neither, becomes '?'.
std::string WideToAnsi(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        char byte = '?';  // the system's default character for what 1252 cannot show
        if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) {
            byte = static_cast<char>(unit);
        } else {
            for (size_t i = 0; i < kHigh.size(); ++i)
                if (kHigh[i] == unit) byte = static_cast<char>(0x80 + i);
        }
        out += byte;
    }
    return out;
}

}  // namespace kolvane
