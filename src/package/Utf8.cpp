/*
 * Converts between UTF-8 and UTF-16 one code point at a time: each NextCodePoint overload decodes
 * at an index and advances it, and AppendUtf8 and AppendUtf16 encode. The exact conversions give
 * nullopt at the first invalid sequence. The display conversions put U+FFFD for each invalid
 * stretch and for U+0000, then carry on. Pure ASCII text skips decoding where the result would be
 * the same.
 */
#include "package/Utf8.h"

#include <cstdint>

namespace kolvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `at` and moves past it; nullopt (having moved past the bad
// bytes that start there) for what is no UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
    // The index always moves past at least this byte, so every loop over a text ends even on bad
    // input.
    const auto lead = static_cast<uint8_t>(text[at++]);
    if (lead < 0x80) return lead;
    size_t more = 0;
    char32_t point = 0;
    char32_t least = 0;
    // Leads 0xC0 and 0xC1 fall outside every range, since they could only start overlong two-byte
    // forms; 0xF5 and above would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, point = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    for (size_t i = 0; i < more; ++i) {
        if (at >= text.size()) return std::nullopt;
        const auto next = static_cast<uint8_t>(text[at]);
        // A byte that is no continuation is left unconsumed and starts the next decode: for
        // "\xE2A" the index moves past 0xE2 only, and "A" then decodes on its own.
        if ((next & 0xC0) != 0x80) return std::nullopt;
        point = (point << 6) | (next & 0x3F);
        ++at;
    }
    // `least` refuses overlong three- and four-byte forms: E0 80 80 decodes to 0, below 0x800.
    // Surrogates written as three bytes, such as ED A0 80, are refused as well.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return point;
}

// Decodes the code point at `at` and moves past it; nullopt for a lone surrogate.
std::optional<char32_t> NextCodePoint(std::u16string_view text, size_t& at) {
    const char16_t unit = text[at++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    // A low surrogate first, or a high one at the end or without a low one after it, fails having
    // consumed only the one unit.
    if (unit > 0xDBFF || at >= text.size() || text[at] < 0xDC00 || text[at] > 0xDFFF)
        return std::nullopt;
    const char16_t low = text[at++];
    // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
}

// Only points that NextCodePoint accepted, or U+FFFD, reach here, so there is never a surrogate or
// anything above U+10FFFF.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t point) {
    if (point < 0x10000) {
        out += static_cast<char16_t>(point);
    } else {
        // U+1F600 becomes 0xF600, then 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        point -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (point >> 10));
        out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    }
}

// What a message shows for a decoded code point: U+FFFD for what is no text, and for U+0000,
// at which the system would end the message.
char32_t Shown(std::optional<char32_t> point) {
    return point && *point != 0 ? *point : kReplacement;
}

bool IsAscii(std::string_view text) {
    for (char ch : text)
        if (static_cast<uint8_t>(ch) >= 0x80) return false;
    return true;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    // Pure ASCII is always valid, so the decode loop runs only for text with bytes of 0x80 or
    // more.
    if (IsAscii(text)) return true;
    for (size_t at = 0; at < text.size();)
        if (!NextCodePoint(text, at)) return false;
    return true;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so this reserve is
    // never exceeded.
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const std::optional<char32_t> point = NextCodePoint(text, at);
        if (!point) return std::nullopt;
        AppendUtf16(out, *point);
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const std::optional<char32_t> point = NextCodePoint(text, at);
        if (!point) return std::nullopt;
        AppendUtf8(out, *point);
    }
    return out;
}

size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        const std::optional<char32_t> point = NextCodePoint(text, at);
        // An invalid stretch counts as one unit, as the U+FFFD shown for it would; only code
        // points from U+10000 up take two.
        units += point && *point >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string Utf8ForDisplay(std::string_view text) {
    // ASCII text holding a zero byte takes the slow path below, so its U+0000 becomes U+FFFD.
    if (IsAscii(text) && text.find('\0') == std::string_view::npos) return std::string(text);
    std::string out;
    for (size_t at = 0; at < text.size();) AppendUtf8(out, Shown(NextCodePoint(text, at)));
    return out;
}

std::string Utf8ForDisplay(std::u16string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) AppendUtf8(out, Shown(NextCodePoint(text, at)));
    return out;
}

}  // namespace kolvane
