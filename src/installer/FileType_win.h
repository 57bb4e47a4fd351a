#pragma once
// The file type a project names: its extension opened, and its files shown, with the
// installed program; and, when the installation goes, the type's keys as they were before.
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "installer/InstallerState.h"
#include "installer/SetupArguments.h"

namespace kolvane {

struct FileType {
    InstallScope scope;
    std::string extension;    // such as ".doc"
    std::string name;         // the type's key: "File" + the product
    std::string description;  // the maker + " File"
    std::string program;      // the installed program that opens the type's files
};

// The type that the project of `state` asks for, installed in `folder` (ending in "\"):
// its program is the shortcut's file there, the file the links start. Nothing when the
// project asks for no type, may not have the one it asks for (FileTypeRefusal), or names no
// program to open it.
std::optional<FileType> ProjectFileType(const InstallerState& state, std::string_view folder,
                                        InstallScope scope);

// Where the entry `guid` of the scope's list keeps what the type's keys held before the
// installation: a subkey of the entry, which goes with it.
//   - a value named by each key the installation writes (such as ".doc" or
//     "FileDemo\shell\open\command"), holding that key's earlier default value as it was,
//     type and bytes; no such value when the key had none;
//   - "Made", a list (REG_MULTI_SZ) of the keys that were not there.
// The uninstaller reads it as it may find it: only keys of its own type are looked up, and
// only the keys it would write are ever deleted, when they hold nothing.
inline constexpr char kEarlierFileTypeKey[] = "EarlierFileType";

// Writes the type, for all users below HKEY_LOCAL_MACHINE\Software\Classes, for the
// current user below its own Software\Classes: the type's description, its open command
// ("<program>" "%1"), its icon ("<program>",0) and the extension naming it. First notes in
// the entry `guid` (which must be there) what the keys held. Keys that name this program
// already, from an earlier installation into the same place, keep what that one noted.
// Throws PlatformError when the registry refuses a key or a value; what was written stays.
void RegisterFileType(const FileType& type, const std::string& guid);

// Gives the type's keys back as they were, while they name this installation: each value
// the installation wrote and that still holds what it wrote gets its earlier value back, or
// goes; keys it made go when they hold nothing more. A type whose open command starts
// another program now (another product took it since) is left alone, and so is an
// extension that names another type. What was noted is read only when the entry `guid`
// names `uninstaller`. False when a key or value could not be put back.
bool RemoveFileType(const FileType& type, const std::string& guid, const std::string& uninstaller);

// RemoveFileType in two steps, for a run that may still be undone: the values first, while
// a RegistryChangeRecorder notes them; the keys the installation made, which are then left
// empty, once the run cannot be undone any more (an undo cannot write into a deleted key).
struct FileTypeGivenBack {
    bool whole = true;  // every value was put back
    std::vector<std::string> madeKeys;  // below the scope's root, deepest first
};
FileTypeGivenBack GiveBackFileType(const FileType& type, const std::string& guid,
                                   const std::string& uninstaller);
// Deletes each of `keys` that holds nothing.
void DeleteEmptyKeys(InstallScope scope, const std::vector<std::string>& keys);

}  // namespace kolvane
