/*
 * Maps a script's paths onto host paths. A drive-letter path has its rest joined to the folder
 * given for that letter; any other path gets slashes, and a relative one is joined to the script's
 * folder. Example: with drives {Z: "/"}, "z:\a\b" gives drive 'Z' and rest "/a/b", and Joined("/",
 * "/a/b") gives "/a/b".
 */
#include "compiler/HostPaths.h"

#include <algorithm>

namespace kolvane {

namespace {

// Returns 0 for anything that is not a letter, which DriveOf's callers read as "no drive".
char UpperLetter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c : 0;
}

std::string Slashed(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Leading slashes of `rest` are dropped and one slash is ensured on `folder`, so exactly one
// separator joins them.
std::string Joined(std::string folder, std::string_view rest) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder.append(rest);
}

}  // namespace

char HostPaths::DriveOf(std::string_view scriptPath) {
    return scriptPath.size() >= 2 && scriptPath[1] == ':' ? UpperLetter(scriptPath[0]) : 0;
}

std::optional<std::string> HostPaths::Find(std::string_view scriptPath) const {
    if (const char drive = DriveOf(scriptPath)) {
        const auto folder = drives_.find(drive);
        if (folder == drives_.end()) return std::nullopt;
        return Joined(folder->second, Slashed(scriptPath.substr(2)));
    }
    std::string path = Slashed(scriptPath);
    return path.starts_with('/') ? path : Joined(scriptFolder_, path);
}

std::optional<std::pair<char, std::string>> HostPaths::ParseDrive(std::string_view option) {
    // "C=" with no folder is refused by the length test. A lower-case letter is accepted and
    // upper-cased.
    if (option.size() < 3 || option[1] != '=' || !UpperLetter(option[0])) return std::nullopt;
    return std::pair{UpperLetter(option[0]), std::string(option.substr(2))};
}

}  // namespace kolvane
