/*
 * Parses a language file into a Language and checks it against the English one. ParseLanguage
 * walks the file line by line, dropping a leading byte order mark and each CR before LF. It reads
 * "@" lines into the Language's fields and the rest into texts with escapes resolved, throwing
 * LanguageFileError with line and key at the first problem. CheckAgainstEnglish compares keys and
 * sorted placeholder names with English. CheckLanguageFile runs both and turns a thrown error or
 * the first problem into one message through DescribeProblem.
 */
#include "languages/LanguageFile.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "package/Utf8.h"

namespace kolvane {

namespace {

// Removed once from the start, so the first key does not begin with these bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// "\n" and "\\" resolved; any other backslash is a mistake the author should hear of, as
// it would show as it stands.
std::string Unescaped(std::string_view text, int line, const std::string& key) {
    // "a\nb" (backslash, n) becomes "a", CR, LF, "b".
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            result += text[at];
            continue;
        }
        // A lone backslash at the end reads '\0' here and so throws.
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (next == 'n')
            result += "\r\n";
        else if (next == '\\')
            result += '\\';
        else
            throw LanguageFileError(line, key, "a backslash that is neither \"\\n\" nor \"\\\\\"");
        // Skips the escape's second character, already consumed.
        ++at;
    }
    return result;
}

// Tabs count too, being below 0x20. The check runs on the raw value before unescaping, so an
// escaped "\n" passes while a real tab fails.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The error key is rebuilt with its "@", so messages name the header as the file writes it.
void TakeHeader(Language& language, std::string_view name, std::string_view value, int line) {
    const std::string key = "@" + std::string(name);
    if (name == "tag") {
        language.tag = value;
    } else if (name == "langid") {
        // Zero is refused as well as anything outside 16 bits, since a langId of 0 is what marks a
        // missing @langid after parsing.
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || number == 0 ||
            number > 0xFFFF)
            throw LanguageFileError(line, key,
                                    "\"" + std::string(value) + "\" is no LANGID in decimal");
        language.langId = static_cast<uint16_t>(number);
    } else if (name == "name") {
        language.name = value;
    } else if (name == "font") {
        language.font = value;
    } else if (name == "direction") {
        if (value != "rtl" && value != "ltr")
            throw LanguageFileError(line, key, "the direction is \"rtl\" or \"ltr\"");
        language.rightToLeft = value == "rtl";
    } else {
        // Any header name other than the five above throws.
        throw LanguageFileError(line, key, "no header this program knows");
    }
}

}  // namespace

LanguageFileError::LanguageFileError(int atLine, std::string atKey, const std::string& what)
    : std::runtime_error(what), line(atLine), key(std::move(atKey)) {}

const LanguageText* Language::Find(std::string_view key) const {
    // A linear search in file order; ParseLanguage refuses duplicate keys, so the first match is
    // the only one.
    for (const LanguageText& text : texts)
        if (text.key == key) return &text;
    return nullptr;
}

Language ParseLanguage(std::string_view file) {
    if (file.starts_with(kByteOrderMark)) file.remove_prefix(kByteOrderMark.size());
    Language language;
    // Holds every key so far, headers with their "@", so a repeated header or text key throws.
    std::set<std::string, std::less<>> seen;
    int line = 0;
    for (size_t start = 0; start < file.size();) {
        // A last line without '\n' gets npos, clamped to the end; start then passes the size and
        // the loop ends. A final '\n' adds no empty line.
        const size_t end = std::min(file.find('\n', start), file.size());
        std::string_view text = file.substr(start, end - start);
        start = end + 1;
        ++line;
        // The CR goes before the checks below, which would otherwise refuse it as a control
        // character.
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (!IsUtf8(text)) throw LanguageFileError(line, "", "the line is no UTF-8");
        // Comments and blank lines still advance `line`, so errors name the line an editor shows.
        if (text.empty() || text.starts_with('#')) continue;
        const size_t equals = text.find('=');
        // The value may be empty, and only the first '=' splits: "a=b=c" gives the text "b=c".
        if (equals == std::string_view::npos || equals == 0)
            throw LanguageFileError(line, "", "the line is no \"key=text\"");
        const std::string_view key = text.substr(0, equals);
        const std::string_view value = text.substr(equals + 1);
        if (HasControlCharacter(value))
            throw LanguageFileError(line, std::string(key), "the text holds a control character");
        // Runs before the header and text split, so a twice-given "@tag" and a twice-given text
        // key both fail here.
        if (!seen.insert(std::string(key)).second)
            throw LanguageFileError(line, std::string(key), "the key is given twice");
        if (key.starts_with('@')) {
            // Headers may follow comments and blank lines, but none may follow the first text.
            if (!language.texts.empty())
                throw LanguageFileError(line, std::string(key), "a header after the texts");
            TakeHeader(language, key.substr(1), value, line);
            continue;
        }
        // Only text keys face this character rule; header names are checked by TakeHeader instead.
        if (!std::all_of(key.begin(), key.end(), IsKeyCharacter))
            throw LanguageFileError(
                line, std::string(key),
                "a key holds only lowercase ASCII letters, digits, \".\" and \"_\"");
        language.texts.push_back(
            {std::string(key), Unescaped(value, line, std::string(key)), line});
    }
    for (const auto& [name, given] :
         {std::pair{"@tag", !language.tag.empty()}, std::pair{"@langid", language.langId != 0},
          std::pair{"@name", !language.name.empty()}})
        if (!given) throw LanguageFileError(0, name, "the header is missing");
    return language;
}

// For each '{', the name runs to the next '}' unless another '{' comes first: "{a {b}" yields only
// "b", and "{}" yields an empty name.
std::vector<std::string> PlaceholdersOf(std::string_view text) {
    std::vector<std::string> names;
    for (size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string_view::npos || text[close] != '}') continue;
        names.emplace_back(text.substr(open + 1, close - open - 1));
    }
    // Sorting makes texts compare equal whatever the order of their placeholders; duplicates stay,
    // so "{a}{a}" differs from "{a}".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<LanguageProblem> CheckAgainstEnglish(const Language& language,
                                                 const Language& english) {
    std::vector<LanguageProblem> problems;
    for (const LanguageText& reference : english.texts) {
        const LanguageText* text = language.Find(reference.key);
        if (!text) {
            problems.push_back({0, reference.key, "the key is missing"});
        } else if (PlaceholdersOf(text->text) != PlaceholdersOf(reference.text)) {
            std::string expected;
            // Names English's placeholders in sorted order for the message, such as "(product
            // version)", or "none".
            for (const std::string& name : PlaceholdersOf(reference.text))
                expected += " {" + name + "}";
            problems.push_back({text->line, text->key,
                                "the placeholders differ from English (" +
                                    (expected.empty() ? std::string("none") : expected.substr(1)) +
                                    ")"});
        }
    }
    // A second pass finds keys English lacks; these come after all missing and mismatched keys.
    for (const LanguageText& text : language.texts)
        if (!english.Find(text.key))
            problems.push_back({text.line, text.key, "English has no such key"});
    return problems;
}

CheckedLanguage CheckLanguageFile(std::string_view file, const Language& english) {
    try {
        Language language = ParseLanguage(file);
        const std::vector<LanguageProblem> problems = CheckAgainstEnglish(language, english);
        // Only the first problem is reported, even when more were found.
        if (!problems.empty()) return {std::nullopt, DescribeProblem(problems.front())};
        return {std::move(language), ""};
    } catch (const LanguageFileError& error) {
        return {std::nullopt, DescribeProblem({error.line, error.key, error.what()})};
    }
}

std::string DescribeProblem(const LanguageProblem& problem) {
    std::string where = problem.line > 0 ? "line " + std::to_string(problem.line) : "";
    if (!problem.key.empty()) where += (where.empty() ? "key \"" : ", key \"") + problem.key + "\"";
    return where.empty() ? problem.what : where + ": " + problem.what;
}

}  // namespace kolvane
