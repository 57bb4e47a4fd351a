#pragma once
// Folders made with an access list of their own, nothing taken from the folder above: for
// a program that runs from there, which no one outside the list may change or replace.
#include <functional>
#include <string>

namespace kolvane {

// The access list in the system's descriptor language, given the running account's SID
// in text form.
using FolderAccess = std::function<std::string(const std::string& runningAccount)>;

// Makes `folder` with `access`; false with the system's error when it cannot,
// ERROR_ALREADY_EXISTS among them.
bool MakeProtectedFolder(const std::string& folder, const FolderAccess& access);

// Makes a new folder in `parent` (ending in "\"), named `prefix` and a number that no
// folder there holds, with `access`; returns it with a closing "\". Throws PlatformError
// "Cannot create folder" with the system's reason when it cannot.
std::string MakeNewProtectedFolder(const std::string& parent, const std::string& prefix,
                                   const FolderAccess& access);

}  // namespace kolvane
