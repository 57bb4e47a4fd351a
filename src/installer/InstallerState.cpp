/*
 * Turns the project script's lines into an InstallerState and derives the setup's and
 * uninstaller's paths and texts from it. ReadScriptValues fills the state first,
 * PlaceOnCurrentDrive then splits the destination into a drive root and a drive-less folder, and
 * InstalledFiles joins those two again. The helpers share only the script keys and the " = "
 * caption form of the link lines, which ReadySummary relies on to find the program name.
 */
#include "installer/InstallerState.h"

#include <algorithm>

#include "installer/DestinationFolder.h"
#include "script/NamedLines.h"
#include "script/PathParts.h"
#include "script/ProjectScript.h"

namespace kolvane {

namespace {

namespace k = script_keys;

// A drive prefix such as "C:\" is three characters: "C:\Apps\" becomes "Apps\".
constexpr size_t kDrivePrefixLength = 3;

// Cuts `key` from the front of `line` when it stands there; true when it did.
bool TakeKey(std::string& line, std::string_view key) {
    // The line stays unchanged when the key is absent, so the later tests still see it whole.
    if (!line.starts_with(key)) return false;
    line.erase(0, key.size());
    return true;
}

// Between a link line's caption and the program it names: "Start Menu Folder = demo.exe".
constexpr std::string_view kLinkLineSeparator = " = ";

std::string ShortcutLine(std::string_view caption, std::string_view shortCut) {
    // Only the file-name part of the shortcut is kept, so a caption plus "demo.exe" gives a line
    // such as "Desktop ShortCut = demo.exe".
    return std::string(caption) + std::string(FileNamePart(shortCut));
}

void StripDrivePrefix(std::string& folder) {
    if (folder.size() >= 2 && folder[1] == ':') folder.erase(0, kDrivePrefixLength);
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void ReadScriptValues(const std::vector<std::string>& lines, ScriptReader reader,
                      std::string_view currentFolder, InstallerState& state) {
    // The uninstaller's folder is its own, whatever the script says or leaves out.
    if (reader == ScriptReader::Uninstaller) state.DestFolder = std::string(currentFolder) + "\\";
    // Each line is a copy, so cutting keys never changes `lines`.
    for (std::string line : lines) {
        if (TakeKey(line, k::kShortCut)) state.ShortCut = line;
        // Uses ShortCut as read so far: a "start" line placed before the "ShortCut=" line names
        // the earlier or empty value.
        if (line == k::kStartOn)
            state.StartMenuLine = ShortcutLine("Start Menu Folder = ", state.ShortCut);
        if (line == k::kDesktopOn)
            state.DesktopLine = ShortcutLine("Desktop ShortCut = ", state.ShortCut);
        if (line == k::kStartupOn)
            state.QuickLaunchLine = ShortcutLine("Quick Lauch Bar = ", state.ShortCut);
        // Taken from the whole line, key included, since no key is cut here.
        if (line.starts_with(k::kImageSetup)) state.BigImageExt = ExtensionOf(line);
        if (line.starts_with(k::kImageSmall)) state.SmallImageExt = ExtensionOf(line);
        if (TakeKey(line, k::kProject)) state.Project = line;
        if (TakeKey(line, k::kVersion)) state.Version = line;
        if (TakeKey(line, k::kProduct)) state.Product = line;
        if (TakeKey(line, k::kManuf)) state.Manuf = line;
        // The key is cut before the reader is tested, so the uninstaller also sees "Destination="
        // removed from the line but keeps its own folder.
        if (TakeKey(line, k::kDestination) && reader == ScriptReader::Installer)
            state.DestFolder = line;
        if (TakeKey(line, k::kCountFiles)) state.CountFiles = ParseCount(line);
        // The reader is tested first, so the installer leaves "Icon=" on the line for the later
        // tests.
        if (reader == ScriptReader::Uninstaller && TakeKey(line, k::kIcon)) state.Icon = line;
        if (TakeKey(line, k::kGuid)) state.GUID = line;
        if (TakeKey(line, k::kFormat)) state.Format = line;
    }
    // Built from the original lines, with no key cut.
    state.NamedLines = NamedLinesOf(lines);
}

void PlaceOnCurrentDrive(std::string_view currentFolder, InstallerState& state,
                         std::string_view fallbackRoot) {
    state.DriveRoot = DriveRootOf(currentFolder, fallbackRoot);
    StripDrivePrefix(state.DestFolder);
}

InstalledFileList InstalledFiles(const std::vector<std::string>& lines,
                                 const InstallerState& state) {
    InstalledFileList list;
    // For example "D:\" plus "Apps\Demo\" gives "D:\Apps\Demo\".
    const std::string folder = state.DriveRoot + state.DestFolder;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.starts_with(k::kCountFiles)) continue;
        // A count beyond the script's end would only add the folder itself, endlessly for
        // a damaged count.
        const size_t count =
            static_cast<size_t>(std::max(0, ParseCount(line.substr(k::kCountFiles.size()))));
        const size_t last = std::min(lines.size() - 1, i + count);
        for (size_t file = i + 1; file <= last; ++file) {
            const std::string_view name = FileNamePart(lines[file]);
            if (IsPlainFileName(name))
                list.files.push_back(folder + std::string(name));
            else
                list.refused.push_back(lines[file]);
        }
        // Skips the counted lines, so a file line that starts with "CountFiles=" is never taken as
        // another count.
        i = last;
    }
    return list;
}

std::string ReadySummary(const InstallerState& state, std::string_view folderText,
                         std::optional<InstallScope> scope, const Texts& texts) {
    std::string summary = texts("ready.destination", {{"folder", folderText}}) + "\r\n";
    if (scope)
        summary += texts(scope == InstallScope::CurrentUser ? "ready.for_current_user"
                                                            : "ready.for_all_users") +
                   "\r\n";
    // Each line names the program as the script's "ShortCut=" was when the line was read.
    const auto linkLine = [&texts](const std::string& line, std::string_view key) {
        if (line.empty()) return std::string();
        // Everything after " = " is the program name, because ShortcutLine always puts that
        // separator into the line.
        return texts(key, {{"file", std::string_view(line).substr(line.find(kLinkLineSeparator) +
                                                                  kLinkLineSeparator.size())}});
    };
    // A link that is not asked for still adds its line break, as an empty line.
    return summary + "\r\n" + linkLine(state.StartMenuLine, "ready.start_menu") + "\r\n" +
           linkLine(state.DesktopLine, "ready.desktop") + "\r\n" +
           linkLine(state.QuickLaunchLine, "ready.startup");
}

std::string CurrentUserDestination(std::string_view userPrograms, std::string_view product) {
    return std::string(userPrograms) + "\\" + ProductFolderName(product);
}

std::string BrowsedDestination(std::string_view chosenFolder, std::string_view project) {
    std::string folder = std::string(chosenFolder) + "\\" + std::string(project) + "\\";
    // "C:\Tools" and "Demo" give "C:\Tools\Demo\", then "Tools\Demo\".
    StripDrivePrefix(folder);
    if (!folder.ends_with('\\')) folder += '\\';
    return folder;
}

std::array<LinkLine, 3> LinkLines(const InstallerState& state) {
    // The pointers refer to `state`'s strings and are valid only while `state` lives.
    return {{{&state.StartMenuLine, "Programs"},
             {&state.DesktopLine, "Desktop"},
             {&state.QuickLaunchLine, "Startup"}}};
}

std::string LinkTarget(std::string_view folder, std::string_view shortCut) {
    std::string target = std::string(folder) + std::string(FileNamePart(shortCut));
    // The folder is lowered too: "D:\Apps\" and "Demo.EXE" give "d:\apps\demo.exe".
    std::transform(target.begin(), target.end(), target.begin(), LowerAscii);
    return target;
}

}  // namespace kolvane
