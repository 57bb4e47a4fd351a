#pragma once
// What the setup and the uninstaller know of their project: the values read from the
// project script at start, kept for the whole run, and the texts built from them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/SetupArguments.h"
#include "languages/Texts.h"

namespace kolvane {

struct InstallerState {
    std::string ShortCut;
    std::string StartMenuLine;
    std::string DesktopLine;
    std::string QuickLaunchLine;
    std::string BigImageExt;
    std::string SmallImageExt;
    std::string Project;
    std::string Version;
    std::string Product;
    std::string Manuf;
    std::string DestFolder;  // without its drive prefix once placed on the current drive
    std::string DriveRoot;   // such as "D:\"
    std::string GUID;
    std::string Format;
    std::string Icon;
    std::string LicenseText;
    int CountFiles = 0;
    // The named lines behind the "Format=" line (NamedLinesOf, script/NamedLines.h).
    std::vector<std::string> NamedLines;
};

enum class ScriptReader { Installer, Uninstaller };

// Reads the script's lines into `state` by key. Each line passes a chain of tests in a
// fixed order, each seeing the line as the earlier ones left it, so "ShortCut=start=1"
// also counts as "start=1"; a key that occurs twice takes its later value. The
// uninstaller takes its own folder, `currentFolder` + "\", as the destination, with or
// without a "Destination=" line, and reads "Icon=". A "CountFiles=" value that is no decimal
// integer throws std::runtime_error, leaving what was read before it in `state`.
void ReadScriptValues(const std::vector<std::string>& lines, ScriptReader reader,
                      std::string_view currentFolder, InstallerState& state);

// Puts the destination on the drive of `currentFolder`: `DriveRoot` becomes its first
// three characters, and a drive prefix ("X:?") is cut from `DestFolder`. A current folder
// without a drive letter (a network path) gives `fallbackRoot` instead.
void PlaceOnCurrentDrive(std::string_view currentFolder, InstallerState& state,
                         std::string_view fallbackRoot = "");

struct InstalledFileList {
    std::vector<std::string> files;    // paths in the installation folder, in script order
    std::vector<std::string> refused;  // file lines without a plain file name, as they stand
};

// The uninstaller's list of installed files: for the lines after each "CountFiles=" line,
// as many as it counts (and as there are), the file-name part of each in the
// installation folder. A line whose name part is no plain file name could name a file
// elsewhere: it is listed as refused instead.
InstalledFileList InstalledFiles(const std::vector<std::string>& lines,
                                 const InstallerState& state);

// The ready page's summary of where the product goes and which links it gets; and for
// whom, when the command line chose it.
std::string ReadySummary(const InstallerState& state, std::string_view folderText,
                         std::optional<InstallScope> scope, const Texts& texts);

// The folder an installation for the current user alone proposes in `userPrograms`: the
// product's name when it is a plain file name, "Program" otherwise.
std::string CurrentUserDestination(std::string_view userPrograms, std::string_view product);

// The destination after the user chose `chosenFolder` in the folder browser: the chosen
// folder with the project's name as its last folder, without a drive prefix, ending in
// "\". The drive is always the current folder's.
std::string BrowsedDestination(std::string_view chosenFolder, std::string_view project);

// The links the project may ask for: each one's script line (empty when it is not asked
// for) and the user's shell folder it goes into.
struct LinkLine {
    const std::string* line;
    const char* folderKind;
};
std::array<LinkLine, 3> LinkLines(const InstallerState& state);

// The installed copy of the shortcut's file in `folder`, in lower case (ASCII letters):
// what the links point at.
std::string LinkTarget(std::string_view folder, std::string_view shortCut);

}  // namespace kolvane
