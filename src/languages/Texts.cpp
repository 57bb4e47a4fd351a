/*
 * Looks up texts by key and fills their "{name}" placeholders. Texts::operator() searches the
 * current language, then English, and hands the text to FillPlaceholders. It isolates values
 * exactly when the current language is right-to-left.
 */
#include "languages/Texts.h"

#include <algorithm>
#include <stdexcept>

namespace kolvane {

namespace {

constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";     // U+2068
constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069

}  // namespace

std::string FillPlaceholders(std::string_view text, TextValues values, bool isolate) {
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    // `at` marks how far the text has been copied. An unknown or unclosed '{' is copied alone and
    // scanning resumes just after it, so in "{x {product}" the first brace stays and "{product}"
    // is still filled.
    for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', at)) {
        result.append(text.substr(at, open - at));
        at = open + 1;
        const size_t close = text.find('}', open);
        const std::string_view name = close == std::string_view::npos
                                          ? std::string_view()
                                          : text.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [name](const auto& pair) { return pair.first == name; });
        // An empty name comes from "{}" or from a '{' with no '}' after it.
        if (name.empty() || value == values.end()) {
            result += '{';
            continue;
        }
        if (isolate) result += kFirstStrongIsolate;
        result += value->second;
        if (isolate) result += kPopDirectionalIsolate;
        at = close + 1;
    }
    result.append(text.substr(std::min(at, text.size())));
    return result;
}

std::string Texts::operator()(std::string_view key, TextValues values) const {
    // A key found in neither language throws; the current language is searched first.
    const LanguageText* text = language_->Find(key);
    if (!text) text = english_->Find(key);
    if (!text) throw std::logic_error("No text has the key \"" + std::string(key) + "\".");
    return FillPlaceholders(text->text, values, language_->rightToLeft);
}

}  // namespace kolvane
