#include "installer/SetupArguments.h"

#include <algorithm>
#include <utility>

#include "installer/DestinationFolder.h"

namespace kolvane {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSilent = "/S";
constexpr std::string_view kDestination = "/D=";
constexpr std::string_view kLog = "/LOG=";
constexpr std::string_view kLanguage = "/LANG=";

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

// The "/D=" folder of `rest`, which starts with the switch: the rest without closing
// blanks, and without double quotes, which no folder's name holds.
std::string DestinationOf(std::string_view rest) {
    std::string folder;
    for (const char c : rest.substr(kDestination.size()))
        if (c != '"') folder += c;
    return folder.substr(0, folder.find_last_not_of(kBlanks) + 1);
}

// Whether the argument as written is a "/D=" switch quoted as a whole, as tools that
// start programs from a list of arguments write one that holds a blank.
bool IsQuotedDestination(std::string_view written) {
    return written.starts_with('"') && written.substr(1).starts_with(kDestination);
}

// Walks the arguments as the setup reads them: `blanks` gets the blanks between them,
// `argument` each other argument as written and without its quotes, and `destination`
// the "/D=" switch as written and its folder. Unquoted, the switch takes the rest of the
// line and ends the walk; quoted as a whole, it ends at its closing quote.
template <typename Blanks, typename Argument, typename Destination>
void WalkArguments(std::string_view arguments, Blanks blanks, Argument argument,
                   Destination destination) {
    for (;;) {
        const size_t start = std::min(arguments.find_first_not_of(kBlanks), arguments.size());
        blanks(arguments.substr(0, start));
        arguments.remove_prefix(start);
        if (arguments.empty()) return;
        if (arguments.starts_with(kDestination)) {
            destination(arguments, DestinationOf(arguments));
            return;
        }
        const std::string_view written = arguments;
        const std::string unquoted = NextArgument(arguments);
        const std::string_view whole = written.substr(0, written.size() - arguments.size());
        if (IsQuotedDestination(whole))
            destination(whole, DestinationOf(unquoted));
        else
            argument(whole, unquoted);
    }
}

}  // namespace

SetupArguments ParseSetupArguments(std::string_view arguments) {
    SetupArguments parsed;
    WalkArguments(
        arguments, [](std::string_view) {},
        [&](std::string_view, const std::string& argument) {
            if (argument == kSilent)
                parsed.silent = true;
            else if (argument.starts_with(kLog))
                parsed.logFile = argument.substr(kLog.size());
            else if (argument.starts_with(kLanguage))
                parsed.language = argument.substr(kLanguage.size());
            else if (argument == kAllUsersSwitch)
                parsed.scope = InstallScope::AllUsers;
            else if (argument == kCurrentUserSwitch)
                parsed.scope = InstallScope::CurrentUser;
            else if (argument == kNoCloseApplicationsSwitch)
                parsed.closeApplications = false;
            else if (argument == kAllowDowngradeSwitch)
                parsed.allowDowngrade = true;
            else
                parsed.unknown.push_back(argument);
        },
        [&](std::string_view, std::string folder) { parsed.destination = std::move(folder); });
    return parsed;
}

std::string WithAbsoluteLogFile(std::string_view arguments, std::string_view startFolder) {
    std::string result;
    auto keep = [&](std::string_view text) { result += text; };
    WalkArguments(
        arguments, keep,
        [&](std::string_view written, const std::string& argument) {
            const std::string log = argument.substr(std::min(argument.size(), kLog.size()));
            if (argument.starts_with(kLog) && !IsFullPath(log))
                result += "\"" + std::string(kLog) + AbsolutePath(log, startFolder) + "\"";
            else
                result += written;
        },
        [&](std::string_view written, const std::string&) { result += written; });
    return result;
}

}  // namespace kolvane
