#pragma once
// One language of the texts the setup and the uninstaller show, as its file holds it: UTF-8
// lines "key=text" under a header of "@name=value" lines, "#" comments and blank lines. In a
// text, "\n" is a line break (CR LF, as every Windows text control and box takes it) and "\\"
// a backslash. Placeholders such as "{product}" are filled where the text is shown.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

struct LanguageText {
    std::string key;
    std::string text;  // escapes resolved
    int line = 0;      // in its file, from 1
};

struct Language {
    std::string tag;      // "de", "pt-BR", "zh-Hant"
    uint16_t langId = 0;  // the LANGID Windows gives it, such as 1031
    std::string name;     // in the language itself
    std::string font;     // the dialog font it asks for; empty: the program's own
    bool rightToLeft = false;
    std::vector<LanguageText> texts;  // in the file's order

    const LanguageText* Find(std::string_view key) const;
};

// A file that is no language file: `line` (from 1; 0 for the file as a whole) and `key` (may
// be empty) say where.
class LanguageFileError : public std::runtime_error {
  public:
    LanguageFileError(int line, std::string key, const std::string& what);
    int line;
    std::string key;
};

// Throws LanguageFileError for text that is no UTF-8, a line that is no "key=text", a key
// of other characters than lowercase ASCII letters, digits, "." and "_", a key given twice,
// an escape other than "\n" and "\\", an unknown header or one that is missing.
Language ParseLanguage(std::string_view file);

// The placeholders of `text` by name, sorted: "{product} {version}" gives product, version.
// A "{" without its "}" is no placeholder.
std::vector<std::string> PlaceholdersOf(std::string_view text);

struct LanguageProblem {
    int line = 0;  // in the checked file; 0 where the key is missing from it
    std::string key;
    std::string what;
};

// Where `language` differs from `english` in what the program relies on: every key present,
// no key English lacks, and the same placeholders in each text. Empty when it fits.
std::vector<LanguageProblem> CheckAgainstEnglish(const Language& language, const Language& english);

// "line 12, key "button.next": <what>", as a refusal names a problem.
std::string DescribeProblem(const LanguageProblem& problem);

// The language in `file`, when it is a language file that fits `english`; otherwise what is
// wrong with it first, as DescribeProblem says it.
struct CheckedLanguage {
    std::optional<Language> language;
    std::string problem;
};
CheckedLanguage CheckLanguageFile(std::string_view file, const Language& english);

}  // namespace kolvane
