/*
 * Picks the language the setup speaks from the carried languages. It tries four steps in turn: the
 * /LANG= switch, the LANGID the earlier installation recorded, each preferred display language in
 * order, and finally the first carried language. A switch value that parses as a decimal number is
 * matched by LANGID, anything else by tag. Both matchers try an exact match first, then fall back
 * to a carried language with the same primary language. Chinese is kept apart in both: tags reduce
 * to zh-Hans or zh-Hant, and LANGIDs are split by sublanguage, so a fallback never crosses
 * scripts.
 */
#include "languages/LanguageChoice.h"

#include <charconv>

#include "languages/LanguageCatalogue.h"

namespace kolvane {

namespace {

// Primary language of Chinese in a LANGID's low bits; only this primary language gets the script
// check in ByLangId.
constexpr uint16_t kChinese = 0x04;

uint16_t PrimaryOf(uint16_t langId) {
    // A Windows LANGID keeps its primary language in the low 10 bits and its sublanguage in the
    // high 6; 1031 (0x0407) gives primary 0x07.
    return langId & 0x3FF;
}

// Simplified and Traditional Chinese share a primary language but never stand in for each
// other: Taiwan, Hong Kong and Macao write the traditional script.
bool IsTraditionalChinese(uint16_t langId) {
    // The sublanguage is the 6 bits above the primary language.
    const uint16_t sub = langId >> 10;
    return sub == 0x01 || sub == 0x03 || sub == 0x05;
}

std::string_view PrimaryTag(std::string_view tag) {
    // find gives npos for a tag without '-', and substr then keeps the whole tag: "de" gives "de",
    // "pt-BR" gives "pt".
    return tag.substr(0, tag.find('-'));
}

// Tries every offset where `part` still fits, so "-TW" is found in "zh-TW" and in "zh-Hant-TW". A
// part longer than the tag never enters the loop and gives false.
bool SameTagPart(std::string_view tag, std::string_view part) {
    // Case differs between spellings ("zh-hant", "ZH-TW"): compare without it.
    for (size_t at = 0; at + part.size() <= tag.size(); ++at)
        if (EqualTags(tag.substr(at, part.size()), part)) return true;
    return false;
}

// A tag as the languages name it: Chinese by its script, whichever way the system spells it.
std::string Canonical(std::string_view tag) {
    // Only Chinese is rewritten; any other tag comes back exactly as given.
    if (!EqualTags(PrimaryTag(tag), "zh")) return std::string(tag);
    // Any of these parts marks the traditional script: "zh-TW" and "zh-Hant-TW" both give
    // "zh-Hant".
    for (std::string_view traditional : {"-Hant", "-TW", "-HK", "-MO"})
        if (SameTagPart(tag, traditional)) return "zh-Hant";
    // Every other Chinese tag, a bare "zh" or "zh-CN" included, falls to the simplified script.
    return "zh-Hans";
}

// The first pass wants the whole canonical tag. The second takes the first carried language whose
// primary tag matches, so "de-AT" finds a carried "de" when no "de-AT" is carried; carried order
// decides among several candidates.
const Language* ByTag(const std::vector<const Language*>& carried, std::string_view wanted) {
    const std::string tag = Canonical(wanted);
    for (const Language* language : carried)
        if (EqualTags(Canonical(language->tag), tag)) return language;
    for (const Language* language : carried) {
        const std::string own = Canonical(language->tag);
        // Chinese stays out of the primary-tag pass, since zh-Hans and zh-Hant share "zh" and only
        // the first pass may match them, script included.
        const bool chinese = EqualTags(PrimaryTag(own), "zh");
        if (!chinese && EqualTags(PrimaryTag(own), PrimaryTag(tag))) return language;
    }
    return nullptr;
}

// An exact LANGID comes first, then the first carried language of the same primary language: 3079
// (0x0C07) finds a carried 1031 (0x0407) by primary 0x07. A Chinese LANGID accepts only a carried
// one on the same side of IsTraditionalChinese.
const Language* ByLangId(const std::vector<const Language*>& carried, uint16_t langId) {
    for (const Language* language : carried)
        if (language->langId == langId) return language;
    for (const Language* language : carried) {
        if (PrimaryOf(language->langId) != PrimaryOf(langId)) continue;
        if (PrimaryOf(langId) == kChinese &&
            IsTraditionalChinese(language->langId) != IsTraditionalChinese(langId))
            continue;
        return language;
    }
    return nullptr;
}

// Accepts only a whole-string decimal number in 1..65535. "1031" gives 1031, while "pt-BR", "0",
// "70000" and "1031x" give nullopt, and the caller then treats the value as a tag.
std::optional<uint16_t> DecimalLangId(std::string_view text) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0 || number > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(number);
}

}  // namespace

LanguageChoice ChooseLanguage(const std::vector<const Language*>& carried,
                              const LanguageRequest& request) {
    LanguageChoice choice;
    if (request.switchValue) {
        const std::string& value = *request.switchValue;
        const std::optional<uint16_t> langId = DecimalLangId(value);
        choice.language = langId ? ByLangId(carried, *langId) : ByTag(carried, value);
        if (choice.language) {
            choice.source = LanguageSource::Switch;
            return choice;
        }
        // The warning stays on the returned choice even when a later step decides, so the caller
        // can still report the ignored switch.
        choice.warning = "The language \"" + value +
                         "\" given with /LANG= is none this setup carries; the language is chosen "
                         "as without it.";
    }
    if (request.recorded) {
        // A recorded LANGID that is not carried leaves language null and falls through to the
        // display languages.
        if ((choice.language = ByLangId(carried, *request.recorded))) {
            choice.source = LanguageSource::EarlierInstallation;
            return choice;
        }
    }
    for (const std::string& preferred : request.preferred) {
        if ((choice.language = ByTag(carried, preferred))) {
            choice.source = LanguageSource::DisplayLanguage;
            return choice;
        }
    }
    // Relies on `carried` being non-empty, as the header requires; its first entry is the
    // project's default.
    choice.language = carried.front();
    choice.source = LanguageSource::Default;
    return choice;
}

std::string LanguageLogLine(const LanguageChoice& choice) {
    // Starts as the default wording, so the Default case needs nothing of its own.
    const char* from = "the project's default";
    switch (choice.source) {
        case LanguageSource::Switch:
            from = "from the switch /LANG=";
            break;
        case LanguageSource::EarlierInstallation:
            from = "from the earlier installation";
            break;
        case LanguageSource::DisplayLanguage:
            from = "from the Windows display language";
            break;
        case LanguageSource::Default:
            break;
    }
    // Dereferences choice.language, so it takes a choice that ChooseLanguage returned, not a
    // default-constructed one.
    return "Language: " + choice.language->tag + " (" + from + ")";
}

}  // namespace kolvane
