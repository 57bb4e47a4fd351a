#pragma once
// What the setup says about the prerequisites it installs, in the language it speaks (the
// texts "prerequisite.*" of the language table); the log's own line stays English.
#include <cstdint>
#include <string>
#include <string_view>

#include "languages/Texts.h"

namespace kolvane::prerequisite_texts {

inline std::string ReadyLine(const Texts& text, std::string_view title) {
    return text("prerequisite.ready", {{"name", title}});
}
inline std::string Installing(const Texts& text, std::string_view title) {
    return text("prerequisite.installing", {{"name", title}});
}
inline std::string Failed(const Texts& text, std::string_view title, uint32_t code) {
    return text("prerequisite.failed", {{"name", title}, {"code", std::to_string(code)}});
}
inline std::string NotStarted(const Texts& text, std::string_view title, std::string_view why) {
    return text("prerequisite.not_started", {{"name", title}, {"reason", why}});
}
inline std::string NeedsAdministrator(const Texts& text, std::string_view title) {
    return text("prerequisite.needs_administrator", {{"name", title}});
}
inline std::string RestartNeeded(const Texts& text, std::string_view title) {
    return text("prerequisite.restart", {{"name", title}});
}
// The log's line for a redistributable that ran.
inline std::string Ran(std::string_view title, uint32_t code) {
    return std::string(title) + " ended with code " + std::to_string(code) + ".";
}

}  // namespace kolvane::prerequisite_texts
