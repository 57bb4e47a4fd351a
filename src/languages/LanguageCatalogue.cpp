/*
 * Unpacks the built-in zstd table, cuts it at each form feed into language files and parses every
 * one into the catalogue's single vector, which must start with English. Later Add calls replace a
 * language of the same tag in place or append a new one. Find, Carried and UnknownLanguageRefusal
 * all match tags through EqualTags. The pointers Find and Carried hand out point into that vector,
 * so an Add that grows it afterwards can leave them dangling.
 */
#include "languages/LanguageCatalogue.h"

#include <zstd.h>

#include <algorithm>
#include <stdexcept>

#include "languages/BuiltInLanguages.h"

namespace kolvane {

namespace {

// Ends each language file in the decoded table; the last file may also end with the table itself.
constexpr char kFileEnd = '\f';

// Only A to Z are folded, so tag matching does not depend on the locale and any other byte must
// match exactly.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string DecodedTable() {
    const std::string_view packed = CompressedLanguageTable();
    // The decoded size comes from the frame header, so the buffer is sized once; 16u << 20 is a 16
    // MiB cap.
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    // The table is some hundred KiB: a size beyond reason is damage too.
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (16u << 20))
        throw std::runtime_error("The program's language table is damaged.");
    std::string table(static_cast<size_t>(size), '\0');
    // Anything other than exactly the announced size, such as a frame cut short, is refused like a
    // bad header.
    const size_t written =
        ZSTD_decompress(table.data(), table.size(), packed.data(), packed.size());
    if (ZSTD_isError(written) || written != table.size())
        throw std::runtime_error("The program's language table is damaged.");
    return table;
}

// The tags of a "Languages=" list, without the blanks around them.
std::vector<std::string_view> TagsOf(std::string_view list) {
    std::vector<std::string_view> tags;
    // Example: " de , en" gives "de" and "en"; "de,,en" gives an empty tag between them, while a
    // trailing comma in "de," adds none because the loop ends once the rest is empty.
    for (std::string_view rest = list; !rest.empty();) {
        const size_t comma = std::min(rest.find(','), rest.size());
        std::string_view tag = rest.substr(0, comma);
        rest.remove_prefix(std::min(comma + 1, rest.size()));
        // A tag of blanks only becomes empty: the first npos is clamped to the size, and on the
        // empty view find_last_not_of's npos + 1 wraps to 0.
        tag.remove_prefix(std::min(tag.find_first_not_of(' '), tag.size()));
        tags.push_back(tag.substr(0, tag.find_last_not_of(' ') + 1));
    }
    return tags;
}

}  // namespace

bool EqualTags(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so "en" does not match "en-GB".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::vector<std::string_view> SplitLanguageTable(std::string_view table) {
    std::vector<std::string_view> files;
    for (size_t start = 0; start < table.size();) {
        // Example: "a\fb\f" gives "a" and "b" with nothing after the final form feed, while
        // "a\f\fb" gives an empty file between them.
        const size_t end = std::min(table.find(kFileEnd, start), table.size());
        files.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

LanguageCatalogue LanguageCatalogue::BuiltIn() {
    const std::string table = DecodedTable();
    LanguageCatalogue catalogue;
    for (std::string_view file : SplitLanguageTable(table))
        catalogue.languages_.push_back(ParseLanguage(file));
    // English() returns front(), so the table has to place "en" first; this check compares the tag
    // exactly, without folding case.
    if (catalogue.languages_.empty() || catalogue.languages_.front().tag != "en")
        throw std::runtime_error("The program's language table is damaged.");
    return catalogue;
}

void LanguageCatalogue::Add(Language language) {
    for (Language& known : languages_) {
        // The replacement keeps the old one's position, so a project file for "en" still leaves
        // English at the front.
        if (EqualTags(known.tag, language.tag)) {
            known = std::move(language);
            return;
        }
    }
    languages_.push_back(std::move(language));
}

std::optional<std::string> UnknownLanguageRefusal(const LanguageCatalogue& catalogue,
                                                  std::string_view list) {
    // Only the first tag the catalogue lacks is reported, with the whole list quoted as written.
    for (std::string_view tag : TagsOf(list))
        if (!catalogue.Find(tag))
            return "the line \"Languages=" + std::string(list) + "\" names the language \"" +
                   std::string(tag) +
                   "\", which is neither built in nor given by a \"LanguageFile=\" line";
    return std::nullopt;
}

std::vector<const Language*> LanguageCatalogue::Carried(
    std::optional<std::string_view> list) const {
    std::vector<const Language*> carried;
    // With no list, value_or yields an empty string, which gives no tags and so falls through to
    // every language.
    for (std::string_view tag : TagsOf(list.value_or(""))) {
        const Language* language = Find(tag);
        // Tags the catalogue lacks are skipped silently here; "de,DE" finds the same language
        // twice and keeps it once, at its first place.
        if (language && std::find(carried.begin(), carried.end(), language) == carried.end())
            carried.push_back(language);
    }
    // A list that names nothing known is treated like no list at all, so a setup always carries at
    // least English.
    if (carried.empty())
        for (const Language& language : languages_) carried.push_back(&language);
    return carried;
}

const Language* LanguageCatalogue::Find(std::string_view tag) const {
    // The first language whose tag matches wins; Add keeps tags apart, so there is at most one.
    for (const Language& language : languages_)
        if (EqualTags(language.tag, tag)) return &language;
    return nullptr;
}

}  // namespace kolvane
