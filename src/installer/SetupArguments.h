#pragma once
// The switches of an unattended setup or uninstall, read from the arguments behind the
// program's name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// For whom a setup installs: everyone on the machine (the default, which takes an
// administrator's rights), or the user who runs it alone, in places that user owns.
enum class InstallScope { AllUsers, CurrentUser };

inline constexpr char kAllUsersSwitch[] = "/ALLUSERS";
inline constexpr char kCurrentUserSwitch[] = "/CURRENTUSER";
inline constexpr char kNoCloseApplicationsSwitch[] = "/NOCLOSEAPPLICATIONS";
inline constexpr char kAllowDowngradeSwitch[] = "/ALLOWDOWNGRADE";

struct SetupArguments {
    bool silent = false;                     // "/S": no window; messages go to the log
    std::optional<std::string> destination;  // "/D=FOLDER", the setup only; without quotes
    std::string logFile;                     // "/LOG=FILE", quoted when it holds blanks
    std::optional<std::string> language;     // "/LANG=de", "/LANG=1031"
    // "/ALLUSERS" or "/CURRENTUSER", the later one when both are given; nothing when
    // neither is.
    std::optional<InstallScope> scope;
    // With "/S": the programs that hold the files are closed, unless "/NOCLOSEAPPLICATIONS".
    bool closeApplications = true;
    // "/ALLOWDOWNGRADE": with "/S", an older version replaces a newer one installed.
    bool allowDowngrade = false;
    // Every other argument, without its quotes, in the order given.
    std::vector<std::string> unknown;

    InstallScope Scope() const { return scope.value_or(InstallScope::AllUsers); }
};

// "/S", "/LOG=FILE", "/LANG=TAG", "/ALLUSERS", "/CURRENTUSER", "/NOCLOSEAPPLICATIONS" and
// "/ALLOWDOWNGRADE" anywhere,
// compared exactly, quoted or not; "/D=" takes the rest of the line, blanks included, as it
// must come last, unless the switch is quoted as a whole ("/D=C:\apps\My App"), when it ends
// at its closing quote. Anything else is listed as unknown and changes nothing: the start-up
// protocol's own arguments keep their meaning.
SetupArguments ParseSetupArguments(std::string_view arguments);

// The same arguments with each relative "/LOG=" file made absolute against `startFolder`,
// the folder the program was started in, and quoted. The program makes its own folder
// current, and a copy it restarts starts in another folder still: the log must stay where
// its starter meant it. Everything else is left as it was written.
std::string WithAbsoluteLogFile(std::string_view arguments, std::string_view startFolder);

}  // namespace kolvane
