#include "installer/DestinationFolder_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <vector>

#include "package/PlatformError_win.h"

namespace kolvane {

namespace {

// Each folder on the way to `folder`, from the first below its drive root or share down
// to `folder` itself.
std::vector<std::string> FoldersOnTheWay(std::string folder) {
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    std::vector<std::string> folders;
    for (size_t slash = folder.find('\\'); slash != std::string::npos;
         slash = folder.find('\\', slash + 1))
        if (slash > 0 && folder[slash - 1] != ':' && folder[slash - 1] != '\\')
            folders.push_back(folder.substr(0, slash));
    if (!folder.empty() && !folder.ends_with(':') && !folder.ends_with('\\'))
        folders.push_back(folder);
    return folders;
}

struct LocalRelease {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

void PrepareMachineDestination(const std::string& folder) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kMachineFolderAccess, SDDL_REVISION_1,
                                                              &raw, nullptr))
        ThrowFileError("Cannot create folder", folder);
    const std::unique_ptr<void, LocalRelease> descriptor(raw);
    SECURITY_ATTRIBUTES protectedFolder{sizeof protectedFolder, raw, FALSE};
    const std::vector<std::string> folders = FoldersOnTheWay(folder);
    for (const std::string& step : folders) {
        const DWORD attributes = GetFileAttributesA(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // A parent that cannot be made (a server's name, say) shows when the folder
            // itself cannot.
            if (!CreateDirectoryA(step.c_str(), &protectedFolder) && &step == &folders.back())
                ThrowFileError("Cannot create folder", step);
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            throw PlatformError(
                "The folder \"" + step +
                "\" is a link to another place. The setup installs into no folder reached "
                "through a link: choose another folder.");
        }
    }
}

}  // namespace kolvane
