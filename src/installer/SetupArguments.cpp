#include "installer/SetupArguments.h"

#include <algorithm>

#include "installer/DestinationFolder.h"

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

// Walks the arguments as the setup reads them: `blanks` gets the blanks between them,
// `argument` each argument as written and without its quotes, and `destination` the
// rest of the line from "/D=" on, which ends the walk.
template <typename Blanks, typename Argument, typename Destination>
void WalkArguments(std::string_view arguments, Blanks blanks, Argument argument,
                   Destination destination) {
    for (;;) {
        const size_t start = std::min(arguments.find_first_not_of(kBlanks), arguments.size());
        blanks(arguments.substr(0, start));
        arguments.remove_prefix(start);
        if (arguments.empty()) return;
        if (arguments.starts_with(kDestination)) {
            destination(arguments);
            return;
        }
        const std::string_view written = arguments;
        const std::string unquoted = NextArgument(arguments);
        argument(written.substr(0, written.size() - arguments.size()), unquoted);
    }
}

// The "/D=" folder: the rest of the line without closing blanks, and without double
// quotes, which no folder's name holds.
std::string DestinationOf(std::string_view rest) {
    std::string folder;
    for (const char c : rest.substr(kDestination.size()))
        if (c != '"') folder += c;
    return folder.substr(0, folder.find_last_not_of(kBlanks) + 1);
}

}  // namespace

SetupArguments ParseSetupArguments(std::string_view arguments) {
    SetupArguments parsed;
    WalkArguments(
        arguments, [](std::string_view) {},
        [&](std::string_view, const std::string& argument) {
            if (argument == kSilent) parsed.silent = true;
            if (argument.starts_with(kLog)) parsed.logFile = argument.substr(kLog.size());
            if (argument == kAllUsersSwitch) parsed.scope = InstallScope::AllUsers;
            if (argument == kCurrentUserSwitch) parsed.scope = InstallScope::CurrentUser;
        },
        [&](std::string_view rest) { parsed.destination = DestinationOf(rest); });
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
        keep);
    return result;
}

}  // namespace kolvane
