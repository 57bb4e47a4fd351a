#pragma once
// The languages a setup can speak: the built-in ones, English first, and the project's own
// files, each of which adds a language or replaces the built-in one of its tag.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "languages/LanguageFile.h"

namespace kolvane {

class LanguageCatalogue {
  public:
    // The built-in table; throws when it does not decode, which only a damaged program does.
    static LanguageCatalogue BuiltIn();

    // Adds `language`, or puts it in place of the one of its tag.
    void Add(Language language);
    const Language& English() const { return languages_.front(); }
    // By tag, ignoring ASCII case; nullptr when there is none.
    const Language* Find(std::string_view tag) const;
    const std::vector<Language>& All() const { return languages_; }
    // The languages a setup carries, its default first: those `list` names, separated by
    // commas ("Languages=de,en"), in its order, where this catalogue has them; all of
    // them, English first, without a list or when it names none of them.
    std::vector<const Language*> Carried(std::optional<std::string_view> list) const;

  private:
    std::vector<Language> languages_;
};

// Why the list of a "Languages=" line cannot be carried: a tag in it that `catalogue` does
// not hold. Nothing when every tag is there.
std::optional<std::string> UnknownLanguageRefusal(const LanguageCatalogue& catalogue,
                                                  std::string_view list);

// The language files a built-in table holds, in its order.
std::vector<std::string_view> SplitLanguageTable(std::string_view table);

bool EqualTags(std::string_view a, std::string_view b);

}  // namespace kolvane
