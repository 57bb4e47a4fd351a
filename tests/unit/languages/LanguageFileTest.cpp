/*
 * Tests the language files in three ways: each shipped ".lang" file in KOLVANE_LANGUAGES_DIR is
 * checked against English and against the table built into the program. ParseLanguage is tested on
 * its rules: a header of "@name=value" lines followed by "key=text" lines, with each refusal
 * thrown as a LanguageFileError naming line and key. CheckAgainstEnglish returns LanguageProblem
 * records for missing or extra keys and differing placeholders, which DescribeProblem turns into
 * text. Texts looks a key up with English as fallback and fills its placeholders, and
 * LanguageCatalogue merges project languages into the built-in ones and picks the carried ones
 * from a list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "languages/LanguageCatalogue.h"
#include "languages/LanguageFile.h"
#include "languages/Texts.h"

namespace kolvane {
namespace {

const std::string kHeader = "@tag=xx\n@langid=1031\n@name=Test\n";

// Binary mode hands the parser the bytes unchanged, byte order mark and CRLF included, since it
// must handle them itself.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// directory_iterator promises no order, so the files are sorted to check them the same way on
// every run.
std::vector<std::filesystem::path> ShippedFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KOLVANE_LANGUAGES_DIR))
        if (entry.path().extension() == ".lang") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A file's tag must equal its file name stem. A file that fails to parse is reported and the
// remaining files are still checked; en.lang is checked against itself too.
TEST(LanguageFiles, EveryShippedLanguageHasEnglishKeysAndPlaceholders) {
    const Language english =
        ParseLanguage(ReadWhole(std::filesystem::path(KOLVANE_LANGUAGES_DIR) / "en.lang"));
    const std::vector<std::filesystem::path> files = ShippedFiles();
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        Language language;
        try {
            language = ParseLanguage(ReadWhole(path));
        } catch (const LanguageFileError& error) {
            ADD_FAILURE() << DescribeProblem({error.line, error.key, error.what()});
            continue;
        }
        EXPECT_EQ(language.tag, path.stem().string());
        for (const LanguageProblem& problem : CheckAgainstEnglish(language, english))
            ADD_FAILURE() << DescribeProblem(problem);
    }
}

// The program carries exactly the files, English first: what the build embeds is what was
// checked above.
TEST(LanguageFiles, BuiltInTableHoldsEveryFileAsWritten) {
    // Matching the count and then finding each file's tag by Find leaves no room for an extra
    // built-in language. Texts are compared by index, so their order must match the file's as
    // well.
    const LanguageCatalogue catalogue = LanguageCatalogue::BuiltIn();
    EXPECT_EQ(catalogue.English().tag, "en");
    const std::vector<std::filesystem::path> files = ShippedFiles();
    ASSERT_EQ(catalogue.All().size(), files.size());
    for (const std::filesystem::path& path : files) {
        const Language written = ParseLanguage(ReadWhole(path));
        const Language* built = catalogue.Find(written.tag);
        ASSERT_NE(built, nullptr) << written.tag;
        EXPECT_EQ(built->langId, written.langId);
        EXPECT_EQ(built->font, written.font);
        EXPECT_EQ(built->rightToLeft, written.rightToLeft);
        ASSERT_EQ(built->texts.size(), written.texts.size()) << written.tag;
        for (size_t i = 0; i < written.texts.size(); ++i) {
            EXPECT_EQ(built->texts[i].key, written.texts[i].key);
            EXPECT_EQ(built->texts[i].text, written.texts[i].text);
        }
    }
}

TEST(LanguageFiles, TextsAreTakenAsWritten) {
    const Language language = ParseLanguage("\xEF\xBB\xBF# comment\r\n" + kHeader +
                                            "@font=Yu Gothic UI\n@direction=rtl\n\n"
                                            "a.b_1=  blanks kept = and a second equals \n"
                                            "c=line\\nbreak, back\\\\slash\n"
                                            "empty=\n");
    EXPECT_EQ(language.tag, "xx");
    EXPECT_EQ(language.langId, 1031);
    EXPECT_EQ(language.font, "Yu Gothic UI");
    EXPECT_TRUE(language.rightToLeft);
    ASSERT_EQ(language.texts.size(), 3u);
    EXPECT_EQ(language.texts[0].text, "  blanks kept = and a second equals ");
    EXPECT_EQ(language.texts[1].text, "line\r\nbreak, back\\slash");
    EXPECT_EQ(language.texts[1].line, 9);
    EXPECT_EQ(language.Find("empty")->text, "");
}

TEST(LanguageFiles, RefusalsNameLineAndKey) {
    struct Case {
        std::string file;
        int line;
        std::string key;
    };
    const Case cases[] = {
        {kHeader + "ok=fine\nbad=caf\xE9\n", 5, ""},             // Latin-1, not UTF-8
        {kHeader + "ok=fine\n\xE6\x97\xA5\xE6\x9C=x\n", 5, ""},  // a letter cut short
        {kHeader + "no equals sign\n", 4, ""},
        {kHeader + "=text\n", 4, ""},
        {kHeader + "Button.Next=x\n", 4, "Button.Next"},
        {kHeader + "a=1\na=2\n", 5, "a"},
        {kHeader + "a=tab\there\n", 4, "a"},
        {kHeader + "a=C:\\Program Files\n", 4, "a"},
        {kHeader + "a=x\n@font=late\n", 5, "@font"},
        {kHeader + "@colour=red\n", 4, "@colour"},
        {"@tag=xx\n@langid=de\n@name=x\n", 2, "@langid"},
        {"@tag=xx\n@name=Test\na=b\n", 0, "@langid"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        try {
            ParseLanguage(test.file);
            ADD_FAILURE() << "taken";
        } catch (const LanguageFileError& error) {
            EXPECT_EQ(error.line, test.line);
            EXPECT_EQ(error.key, test.key);
        }
    }
}

TEST(LanguageFiles, CheckFindsMissingExtraAndOtherPlaceholders) {
    const Language english =
        ParseLanguage(kHeader + "a=Install {product} {version}\nb=Back\nc=Next\n");
    const Language other = ParseLanguage(kHeader +
                                         "a=Installiere {produkt} {version}\n"
                                         "b=Zurück {folder}\n"
                                         "d=Neu\n");
    // The four come in English key order, with extra keys after. A placeholder problem lists
    // English's placeholders, or "(none)"; a missing key has no line to name.
    const std::vector<LanguageProblem> problems = CheckAgainstEnglish(other, english);
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(DescribeProblem(problems[0]),
              "line 4, key \"a\": the placeholders differ from English ({product} {version})");
    EXPECT_EQ(DescribeProblem(problems[1]),
              "line 5, key \"b\": the placeholders differ from English (none)");
    EXPECT_EQ(DescribeProblem(problems[2]), "key \"c\": the key is missing");
    EXPECT_EQ(DescribeProblem(problems[3]), "line 6, key \"d\": English has no such key");
    // Order does not matter, a repeated placeholder does not count twice as another.
    const Language swapped = ParseLanguage(kHeader + "a={version} {product}\nb=x\nc=y\n");
    EXPECT_TRUE(CheckAgainstEnglish(swapped, english).empty());
}

// A key the language lacks comes from English, and a key in neither throws. Values are put in as
// they are and not searched again, so "Demo {x}" stays.
TEST(Texts, FillsPlaceholdersFallsBackToEnglishAndIsolatesRightToLeft) {
    const Language english =
        ParseLanguage(kHeader + "a=Install {product} into {folder}.\nb=Only English\n");
    Language german = ParseLanguage(kHeader + "a={product} nach {folder} installieren.\n");
    const Texts texts(german, english);
    EXPECT_EQ(texts("a", {{"product", "Demo {x}"}, {"folder", "C:\\Łódź"}}),
              "Demo {x} nach C:\\Łódź installieren.");
    EXPECT_EQ(texts("b"), "Only English");
    EXPECT_THROW(texts("none"), std::logic_error);
    // A placeholder left without a value stays as it stands, and so do lone braces.
    EXPECT_EQ(FillPlaceholders("{a} { {b} }", {{"b", "B"}}, false), "{a} { B }");

    // Setting rightToLeft after texts was built changes its output, so Texts reads german rather
    // than a copy. Each filled value is then wrapped in U+2068 and U+2069, the Unicode isolate
    // marks.
    german.rightToLeft = true;
    EXPECT_EQ(texts("a", {{"product", "Demo"}, {"folder", "C:\\x"}}),
              "\u2068Demo\u2069 nach \u2068C:\\x\u2069 installieren.");
}

// Adding an existing tag replaces that language and adding a new one appends it; Find ignores
// case, and English() points to the replacement.
TEST(LanguageCatalogue, ProjectLanguagesReplaceOrAddAndTheListChoosesWhatIsCarried) {
    LanguageCatalogue catalogue = LanguageCatalogue::BuiltIn();
    const size_t builtIn = catalogue.All().size();
    catalogue.Add(ParseLanguage("@tag=en\n@langid=1033\n@name=Own English\n"));
    catalogue.Add(ParseLanguage("@tag=nl\n@langid=1043\n@name=Nederlands\n"));
    EXPECT_EQ(catalogue.All().size(), builtIn + 1);
    EXPECT_EQ(catalogue.Find("EN")->name, "Own English");
    EXPECT_EQ(&catalogue.English(), catalogue.Find("en"));

    const auto tags = [&](std::optional<std::string_view> list) {
        std::vector<std::string> carried;
        for (const Language* language : catalogue.Carried(list)) carried.push_back(language->tag);
        return carried;
    };
    // The list is split at commas with blanks trimmed; repeats and unknown tags are dropped, and
    // listed order is kept.
    EXPECT_EQ(tags("nl, en ,nl"), (std::vector<std::string>{"nl", "en"}));
    EXPECT_EQ(tags("xx,en"), std::vector<std::string>{"en"});
    // No list, an empty one or one with no known tag all give every language, English first.
    for (const auto& list : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                             std::optional<std::string_view>("xx")}) {
        const std::vector<std::string> all = tags(list);
        EXPECT_EQ(all.size(), builtIn + 1);
        EXPECT_EQ(all.front(), "en");
    }
}

}  // namespace
}  // namespace kolvane
