#pragma once
// Which language the setup and the uninstaller speak, first match winning: the "/LANG="
// switch, the language the earlier installation recorded, the user's preferred display
// languages in their order, and the project's first language. Never the formats locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "languages/LanguageFile.h"

namespace kolvane {

enum class LanguageSource { Switch, EarlierInstallation, DisplayLanguage, Default };

struct LanguageChoice {
    const Language* language = nullptr;
    LanguageSource source = LanguageSource::Default;
    // Set when the switch named no carried language; the choice went on without it.
    std::optional<std::string> warning;
};

struct LanguageRequest {
    std::optional<std::string> switchValue;  // "/LANG=": a tag ("pt-BR") or a decimal LANGID
    std::optional<uint16_t> recorded;        // the earlier installation's LANGID
    std::vector<std::string> preferred;      // the user's display languages: "de-AT", "zh-TW"
};

// `carried` holds the languages the setup carries, its default first; it is not empty.
LanguageChoice ChooseLanguage(const std::vector<const Language*>& carried,
                              const LanguageRequest& request);

// The log's line: "Language: de (from the Windows display language)".
std::string LanguageLogLine(const LanguageChoice& choice);

}  // namespace kolvane
