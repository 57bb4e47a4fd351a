#include "installer/SetupArguments.h"

namespace kolvane {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSilent = "/S";
constexpr std::string_view kDestination = "/D=";
constexpr std::string_view kLog = "/LOG=";

// The argument that starts `text`, to the next blank outside double quotes; the quotes
// themselves are dropped.
std::string NextArgument(std::string_view& text) {
    std::string argument;
    bool quoted = false;
    size_t i = 0;
    for (; i < text.size() && (quoted || kBlanks.find(text[i]) == std::string_view::npos); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else
            argument += text[i];
    }
    text.remove_prefix(i);
    return argument;
}

}  // namespace

SetupArguments ParseSetupArguments(std::string_view arguments) {
    SetupArguments parsed;
    for (;;) {
        const size_t start = arguments.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) break;
        arguments.remove_prefix(start);
        if (arguments.starts_with(kDestination)) {
            std::string_view folder = arguments.substr(kDestination.size());
            folder = folder.substr(0, folder.find_last_not_of(kBlanks) + 1);
            parsed.destination = std::string(folder);
            break;
        }
        const std::string argument = NextArgument(arguments);
        if (argument == kSilent) parsed.silent = true;
        if (argument.starts_with(kLog)) parsed.logFile = argument.substr(kLog.size());
        if (argument == kAllUsersSwitch) parsed.scope = InstallScope::AllUsers;
        if (argument == kCurrentUserSwitch) parsed.scope = InstallScope::CurrentUser;
    }
    return parsed;
}

}  // namespace kolvane
