#pragma once
// What the setup says about the prerequisites it installs: the English texts, and the one
// place that puts them together with the prerequisite's name and numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane::prerequisite_texts {

// The ready page's line for a prerequisite that the run installs first.
inline constexpr char kReadyLine[] = "Installed first: ";
// The installing page's status while its redistributable runs.
inline constexpr char kInstalling[] = "Installing ";
inline constexpr char kInstallingEnd[] = "...";
// A redistributable that ended with a code that means failure.
inline constexpr char kFailed[] = " could not be installed: its setup ended with code ";
// A redistributable that could not be started at all.
inline constexpr char kNotStarted[] = " could not be started: ";
// An installation for the current user alone that finds the runtime missing.
inline constexpr char kNeedsAdministrator[] =
    " is missing. An installation for the current user alone cannot install it for the whole "
    "computer: an administrator must install it first.";
// The final page's line after a redistributable that asked for a restart.
inline constexpr char kRestartBefore[] = "Restart Windows to finish installing ";

// The log's line for a redistributable that ran.
inline constexpr char kRan[] = " ended with code ";
inline constexpr char kSentenceEnd[] = ".";

inline std::string ReadyLine(std::string_view title) {
    return kReadyLine + std::string(title);
}
inline std::string Installing(std::string_view title) {
    return kInstalling + std::string(title) + kInstallingEnd;
}
inline std::string Failed(std::string_view title, uint32_t code) {
    return std::string(title) + kFailed + std::to_string(code) + kSentenceEnd;
}
inline std::string NotStarted(std::string_view title, std::string_view why) {
    return std::string(title) + kNotStarted + std::string(why);
}
inline std::string NeedsAdministrator(std::string_view title) {
    return std::string(title) + kNeedsAdministrator;
}
inline std::string RestartNeeded(std::string_view title) {
    return kRestartBefore + std::string(title) + kSentenceEnd;
}
inline std::string Ran(std::string_view title, uint32_t code) {
    return std::string(title) + kRan + std::to_string(code) + kSentenceEnd;
}

}  // namespace kolvane::prerequisite_texts
