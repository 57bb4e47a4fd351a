/*
 * Makes folders whose access list comes from a caller's descriptor text built around the running
 * account's SID, either under a given name or under a fresh numbered name in a parent folder.
 */
#include "installer/ProtectedFolder_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <vector>

#include "installer/ProcessAccount_win.h"
#include "package/PlatformError_win.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"

namespace kolvane {

namespace {

// Numbers tried before giving up: each taken one is a folder someone left there.
constexpr unsigned kNumbersTried = 1000;

struct LocalRelease {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

bool MakeProtectedFolder(const std::string& folder, const FolderAccess& access) {
    std::vector<BYTE> account = RunningAccount();
    wchar_t* user = nullptr;
    // Without the running account's SID no access list can be built, and no folder is made.
    if (account.empty() || !ConvertSidToStringSidW(account.data(), &user)) return false;
    const std::unique_ptr<void, LocalRelease> releaseUser(user);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            Wide(access(Narrow(user))).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    const std::unique_ptr<void, LocalRelease> releaseDescriptor(descriptor);
    // The descriptor only needs to live through MakeFolder; both buffers are freed when this
    // function returns.
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    return MakeFolder(folder, &security);
}

std::string MakeNewProtectedFolder(const std::string& parent, const std::string& prefix,
                                   const FolderAccess& access) {
    // For parent C:\T\, prefix run and process 42, the names tried are C:\T\run42-0, C:\T\run42-1
    // and on, and the first made returns as C:\T\run42-0\.
    const std::string stem = parent + prefix + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned number = 0;; ++number) {
        const std::string folder = stem + std::to_string(number);
        // A taken name moves on to the next number; any other error, or a taken 1000th name, ends
        // in the throw.
        if (MakeProtectedFolder(folder, access)) return folder + "\\";
        // Another folder of that name may be anyone's: it is never used.
        if (GetLastError() != ERROR_ALREADY_EXISTS || number + 1 == kNumbersTried)
            ThrowFileError("Cannot create folder", folder);
    }
}

}  // namespace kolvane
