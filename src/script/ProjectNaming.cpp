/*
 * Derives a project's name from its script path and its destination folder from the loaded value,
 * using the path helpers.
 */
#include "script/ProjectNaming.h"

#include "script/PathParts.h"

namespace kolvane {

bool IsPlainProjectName(std::string_view name) {
    return name.find_first_of("\\/:") == std::string_view::npos;
}

std::string ProjectNameOf(std::string_view scriptPath) {
    const std::string_view name = FileNamePart(scriptPath);
    return std::string(name.substr(0, name.size() - ExtensionOf(name).size()));
}

std::string DestinationFolder(std::string_view value, std::string_view currentDirectory) {
    // An empty value takes the first three characters of the current directory, so "C:\Work" gives
    // "C:\"; the next line adds a backslash only when one is missing.
    std::string folder(value.empty() ? currentDirectory.substr(0, 3) : value);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace kolvane
