/*
 * Rules over path text alone, with no file system access. Helpers split a path into its root
 * (drive or share) and what lies below it, and give one normalized spelling so that folders
 * compare whatever their separators, case and closing slashes. IsFullPath and AbsolutePath judge
 * and complete command-line paths, and IsSharedFolder decides when InstallFolderFor adds the
 * product's own folder.
 */
#include "installer/DestinationFolder.h"

#include "script/PathParts.h"

namespace kolvane {

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr char kExample[] = "/D=C:\\Program Files\\My Product";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "X:" of a drive path, "\\server\share" of a network path.
std::string_view RootOf(std::string_view fullPath) {
    // A drive gives its first two characters. For "\\srv\share\x" the search from index 2 finds
    // the separator at 5 and the next at 11, giving "\\srv\share"; with no separator after the
    // server, the whole text is the root.
    if (HasDriveLetter(fullPath)) return fullPath.substr(0, 2);
    const size_t server = fullPath.find_first_of(kSeparators, 2);
    if (server == std::string_view::npos) return fullPath;
    return fullPath.substr(0, fullPath.find_first_of(kSeparators, server + 1));
}

// One spelling per folder: "\" for "/", one separator for a run of them (a network
// path keeps its two), none at the end, letters in lower case.
std::string Normalized(std::string_view folder) {
    std::string normal;
    for (const char c : folder) {
        const char next = IsSeparator(c) ? '\\' : LowerAscii(c);
        // The size check lets the first two separators through, so "\\srv" keeps its network
        // prefix, while "C:/Foo//Bar/" becomes "c:\foo\bar"; a root such as "C:\" ends as "c:".
        if (next == '\\' && normal.size() > 1 && normal.back() == '\\') continue;
        normal += next;
    }
    while (!normal.empty() && normal.back() == '\\') normal.pop_back();
    return normal;
}

// A normalized folder without its drive or share: empty for a root.
std::string_view BelowRoot(std::string_view normal) {
    // "\\srv\share\x" gives "\x", and "\\srv\share" or "c:" give empty. Comparing only this part
    // is what lets "D:\Program Files" match "C:\Program Files".
    if (normal.starts_with("\\\\")) {
        const size_t server = normal.find('\\', 2);
        const size_t share =
            server == std::string_view::npos ? server : normal.find('\\', server + 1);
        return share == std::string_view::npos ? std::string_view() : normal.substr(share);
    }
    return HasDriveLetter(normal) ? normal.substr(2) : normal;
}

}  // namespace

bool IsFullPath(std::string_view path) {
    if (HasDriveLetter(path)) return path.size() > 2 && IsSeparator(path[2]);
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    // A server and a share, each with a name.
    const size_t server = path.find_first_of(kSeparators, 2);
    // Refuses "\\\x" (empty server), "\\srv" and "\\srv\" (no share), and "\\srv\\x" (empty share
    // name).
    return server != std::string_view::npos && server > 2 && server + 1 < path.size() &&
           !IsSeparator(path[server + 1]);
}

std::string AbsolutePath(std::string_view path, std::string_view folder) {
    // The empty checks keep path[0] and joined.back() below in range. With folder "D:\setups",
    // "\x" becomes "D:\x" and "E:name" becomes "E:\name".
    if (path.empty() || folder.empty() || IsFullPath(path)) return std::string(path);
    if (IsSeparator(path[0])) return std::string(RootOf(folder)) + std::string(path);
    if (HasDriveLetter(path))
        return std::string(path.substr(0, 2)) + "\\" + std::string(path.substr(2));
    std::string joined(folder);
    if (!IsSeparator(joined.back())) joined += '\\';
    return joined + std::string(path);
}

std::optional<std::string> DestinationRefusal(std::string_view folder) {
    const std::string advice = " Give the full path of a folder, such as " + std::string(kExample) +
                               ". Nothing was installed.";
    if (folder.empty()) return "The destination folder given with /D= is empty." + advice;
    if (!IsFullPath(folder))
        return "The destination folder \"" + std::string(folder) +
               "\" given with /D= is not a full path." + advice;
    return std::nullopt;
}

std::string DriveRootOf(std::string_view currentFolder, std::string_view fallbackRoot) {
    // substr takes at most three characters, so "D:\setups" gives "D:\" but a bare "D:" gives
    // "D:".
    return std::string(HasDriveLetter(currentFolder) ? currentFolder.substr(0, 3) : fallbackRoot);
}

bool IsSharedFolder(std::string_view folder, const std::vector<std::string>& programFolders) {
    const std::string normal = Normalized(folder);
    const std::string_view below = BelowRoot(normal);
    if (below.empty()) return true;
    for (const std::string& programs : programFolders) {
        const std::string programsNormal = Normalized(programs);
        const std::string_view programsBelow = BelowRoot(programsNormal);
        if (!programsBelow.empty() && programsBelow == below) return true;
    }
    return false;
}

std::string ProductFolderName(std::string_view product) {
    return std::string(IsPlainFileName(product) ? product : "Program");
}

std::string InstallFolderFor(std::string_view folder, std::string_view product,
                             const std::vector<std::string>& programFolders) {
    if (!IsSharedFolder(folder, programFolders)) return std::string(folder);
    std::string inside(folder);
    while (!inside.empty() && IsSeparator(inside.back())) inside.pop_back();
    return inside + "\\" + ProductFolderName(product) + "\\";
}

}  // namespace kolvane
