#pragma once
// Where a setup installs, and the paths its command line names: rules over path text alone,
// which the wizard and the unattended run apply the same way. The setup may start from a
// network path, be told a folder by "/D=" or be restarted in another current folder; none
// of that may move an installation, or its log, somewhere the user did not mean.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// True for a path that names one place whatever the current folder and drive are:
// "X:\..." (or "X:/...") and "\\server\share...".
bool IsFullPath(std::string_view path);

// `path` made absolute against `folder`, a full path such as the folder the program was
// started in: a relative path is joined to it, one that begins with "\" goes on its drive
// or share, and "X:name" goes to the root of drive X, since the folder that drive had
// current is lost with the process. A full path stays as it is, and so does every path
// when `folder` is empty.
std::string AbsolutePath(std::string_view path, std::string_view folder);

// Why a folder given with "/D=" cannot be installed into: it is empty, or it is no full
// path, which the setup would take from whatever drive and folder happen to be current.
// Nothing when the folder can be used.
std::optional<std::string> DestinationRefusal(std::string_view folder);

// The drive a setup running in `currentFolder` puts its destination on: that folder's
// drive root ("D:\"), or `fallbackRoot` when the folder has no drive letter, as a network
// path ("\\server\share\setups") has none.
std::string DriveRootOf(std::string_view currentFolder, std::string_view fallbackRoot);

// True when `folder` is one every product shares: a drive root, a share's root, or one of
// `programFolders` (the system's folders for programs) on any drive. Letters compare
// without case; repeated and closing separators do not count.
bool IsSharedFolder(std::string_view folder, const std::vector<std::string>& programFolders);

// The product's own folder inside another: the product's name when it is a plain file
// name, "Program" otherwise.
std::string ProductFolderName(std::string_view product);

// The folder to install into when `folder` is proposed: `folder` itself, or, when every
// product shares it, the product's own folder inside it, ending with "\". Products
// installed straight into a shared folder would overwrite each other's uninstaller.
std::string InstallFolderFor(std::string_view folder, std::string_view product,
                             const std::vector<std::string>& programFolders);

}  // namespace kolvane
