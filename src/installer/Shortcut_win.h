#pragma once
// Links to the installed program in the user's shell folders.
#include <optional>
#include <string>

namespace kolvane {

// Creates, or with `remove` deletes, the link to `target` in the user's shell folder
// named by `folderKind`: a value of the user's "Shell Folders" key (HKEY_CURRENT_USER,
// below Software\Microsoft\Windows\CurrentVersion\Explorer), such as "Programs",
// "Desktop" or "Startup".
// The link is named after the target's file name with the extension ".lnk" and starts
// the target with `arguments`; an existing link of that name is replaced. Removing deletes
// the link only when it starts `target` (compared without regard to case).
// The link is written beside its name and renamed over it, never through what holds the
// name (see RefuseForeignLinkName). Throws PlatformError when the shell's link object cannot
// be had, or when the link cannot be written ("Cannot create file "<link>". <reason>"). A
// folder value that is not there, or a link that cannot be deleted, leaves things as they
// are without a word.
void UpdateShortcut(const std::string& target, const std::string& arguments,
                    const std::string& folderKind, bool remove);

// Throws PlatformError, naming the link, when `linkPath` holds anything but a plain file
// of its own: a folder, a link to another place or a second name of another file, which a
// setup with an administrator's rights would read, or replace in the user's stead. A
// missing name passes.
void RefuseForeignLinkName(const std::string& linkPath);

// Whether the link file at `linkPath` starts `target` (compared without regard to case).
bool LinkStarts(const std::string& linkPath, const std::string& target);

// Where UpdateShortcut puts the link to `target` in the folder `folderKind`; nothing when
// the user has no such folder.
std::optional<std::string> ShortcutPath(const std::string& target, const std::string& folderKind);

}  // namespace kolvane
