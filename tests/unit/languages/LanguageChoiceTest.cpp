/*
 * Tests how ChooseLanguage picks one of the carried languages from a LanguageRequest of three
 * parts: a /LANG= switch, the LANGID recorded by an earlier installation, and the preferred
 * display languages. These are tried in that order and the first match wins; when nothing matches,
 * the first carried language is the default. The choice says which source it came from, and
 * carries a warning for an unusable switch while detection goes on. Choices are compared by
 * pointer, so the carried lists hold the addresses of the constant fixtures.
 */
#include <gtest/gtest.h>

#include "languages/LanguageChoice.h"

namespace kolvane {
namespace {

// Only tag and LANGID are set; every other field keeps its default.
Language Named(std::string tag, uint16_t langId) {
    Language language;
    language.tag = std::move(tag);
    language.langId = langId;
    return language;
}

// These are Windows LANGIDs, matched by primary language: 3079 (0x0C07) shares its low ten bits,
// 0x07, with 1031 (0x0407), so it finds de.
const Language kEn = Named("en", 1033), kDe = Named("de", 1031), kFr = Named("fr", 1036),
               kPtBr = Named("pt-BR", 1046), kZhHans = Named("zh-Hans", 2052),
               kZhHant = Named("zh-Hant", 1028), kJa = Named("ja", 1041);

// A region falls back to its base language, so de-AT gives de, and pt-PT gives pt-BR when that is
// the only Portuguese. Chinese is matched by script: zh-TW and zh-HK go to Hant, zh-CN goes to
// Hans, and neither stands in for the other. Preferred languages are tried in their own order, not
// the carried list's.
TEST(LanguageChoice, FirstMatchWins) {
    const std::vector<const Language*> all{&kEn, &kDe, &kFr, &kPtBr, &kZhHans, &kZhHant, &kJa};
    struct Case {
        const char* name;
        std::vector<const Language*> carried;
        LanguageRequest request;
        const Language* expected;
        LanguageSource source;
    };
    const Case cases[] = {
        {"region of a carried language",
         all,
         {{}, {}, {"de-AT"}},
         &kDe,
         LanguageSource::DisplayLanguage},
        {"another region of the only Portuguese",
         {&kEn, &kPtBr},
         {{}, {}, {"pt-PT"}},
         &kPtBr,
         LanguageSource::DisplayLanguage},
        {"Traditional never stands in for Simplified",
         {&kEn, &kZhHans},
         {{}, {}, {"zh-TW"}},
         &kEn,
         LanguageSource::Default},
        {"Simplified never stands in for Traditional",
         {&kEn, &kZhHant},
         {{}, {}, {"zh-CN"}},
         &kEn,
         LanguageSource::Default},
        {"Hong Kong writes Traditional",
         all,
         {{}, {}, {"zh-HK"}},
         &kZhHant,
         LanguageSource::DisplayLanguage},
        {"script subtag", all, {{}, {}, {"zh-Hans-SG"}}, &kZhHans, LanguageSource::DisplayLanguage},
        {"first preferred that is carried",
         {&kEn, &kDe},
         {{}, {}, {"fr-CA", "de-DE"}},
         &kDe,
         LanguageSource::DisplayLanguage},
        {"preferred order beats the list's",
         all,
         {{}, {}, {"fr-CA", "de-DE"}},
         &kFr,
         LanguageSource::DisplayLanguage},
        {"switch beats the recorded language",
         all,
         {"fr", 1031, {"ja-JP"}},
         &kFr,
         LanguageSource::Switch},
        {"switch by decimal LANGID", all, {"1041", {}, {}}, &kJa, LanguageSource::Switch},
        {"switch in other case", all, {"PT-br", {}, {}}, &kPtBr, LanguageSource::Switch},
        {"switch of Traditional Chinese",
         all,
         {"zh-Hant", {}, {"zh-CN"}},
         &kZhHant,
         LanguageSource::Switch},
        {"recorded beats the display language",
         all,
         {{}, 1031, {"ja-JP"}},
         &kDe,
         LanguageSource::EarlierInstallation},
        {"recorded by its primary language",
         all,
         {{}, 3079 /* de-AT */, {}},
         &kDe,
         LanguageSource::EarlierInstallation},
        {"recorded Taiwanese is no Simplified",
         {&kEn, &kZhHans},
         {{}, 1028, {}},
         &kEn,
         LanguageSource::Default},
        {"recorded but not carried",
         {&kEn, &kDe},
         {{}, 1041, {"de-CH"}},
         &kDe,
         LanguageSource::DisplayLanguage},
        {"nothing matches: the project's first",
         {&kDe, &kEn},
         {{}, {}, {"ko-KR"}},
         &kDe,
         LanguageSource::Default},
    };
    // None of these requests may warn, not even those that end on the default.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const LanguageChoice choice = ChooseLanguage(test.carried, test.request);
        EXPECT_EQ(choice.language, test.expected);
        EXPECT_EQ(choice.source, test.source);
        EXPECT_FALSE(choice.warning);
    }
}

// A tag not carried, a LANGID that is unknown or 0, an empty value or free text must each be
// quoted in a warning naming /LANG=. Detection then goes on as if no switch were given and reaches
// ja-JP here.
TEST(LanguageChoice, UnknownSwitchWarnsAndDetectionGoesOn) {
    for (const char* unknown : {"xx", "65535", "0", "", "klingon"}) {
        SCOPED_TRACE(unknown);
        const LanguageChoice choice = ChooseLanguage({&kEn, &kDe, &kJa}, {unknown, {}, {"ja-JP"}});
        EXPECT_EQ(choice.language, &kJa);
        EXPECT_EQ(choice.source, LanguageSource::DisplayLanguage);
        ASSERT_TRUE(choice.warning);
        EXPECT_NE(choice.warning->find(std::string("\"") + unknown + "\" given with /LANG="),
                  std::string::npos);
    }
}

// Each source has its own fixed wording after the tag.
TEST(LanguageChoice, LogLineNamesTagAndSource) {
    LanguageChoice choice{&kDe, LanguageSource::DisplayLanguage, {}};
    EXPECT_EQ(LanguageLogLine(choice), "Language: de (from the Windows display language)");
    choice.source = LanguageSource::Switch;
    EXPECT_EQ(LanguageLogLine(choice), "Language: de (from the switch /LANG=)");
    choice.source = LanguageSource::EarlierInstallation;
    EXPECT_EQ(LanguageLogLine(choice), "Language: de (from the earlier installation)");
    choice.source = LanguageSource::Default;
    EXPECT_EQ(LanguageLogLine(choice), "Language: de (the project's default)");
}

}  // namespace
}  // namespace kolvane
