#pragma once
// Where, on the machine that compiles, the files lie that a project script names. Scripts
// name files as the builder writes them, with backslashes and drive letters; the tool
// reads them on a machine with neither.
//
// "X:\dir\file" lies under the folder given for drive X (Wine's "Z:" is "/"); any other
// path has its backslashes read as slashes, and a relative one lies under the script's
// folder, as the builder, whose scripts lie in its own folder, finds it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

class HostPaths {
  public:
    // `scriptFolder` is absolute. Drive letters are upper case.
    HostPaths(std::string scriptFolder, std::map<char, std::string> driveFolders)
        : scriptFolder_(std::move(scriptFolder)), drives_(std::move(driveFolders)) {}

    // The host path of a path of the script; nullopt when it names a drive with no folder.
    std::optional<std::string> Find(std::string_view scriptPath) const;

    // The drive letter that a path names, upper-cased; 0 when it names none.
    static char DriveOf(std::string_view scriptPath);

    // Reads "X=FOLDER" as given after --drive; nullopt when it is not of that form.
    static std::optional<std::pair<char, std::string>> ParseDrive(std::string_view option);

  private:
    std::string scriptFolder_;
    std::map<char, std::string> drives_;
};

}  // namespace kolvane
