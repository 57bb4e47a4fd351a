#pragma once
// The installations of a product that its entries in the lists of installed programs
// describe, as a setup of the same product finds them before it installs.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/UpgradePlan.h"

namespace kolvane {

// The real installations of `guid`: the machine's, then the user's. The user's list is
// that of `userAccount` (a SID), which a copy started with an administrator's rights may
// run as another account than: HKEY_CURRENT_USER when the account is this process's own,
// its loaded hive otherwise. An entry counts only when its uninstall command names an
// uninstaller that exists directly inside the entry's InstallLocation; another, stale
// one is simply replaced by the new installation.
std::vector<EarlierInstallation> FindEarlierInstallations(const std::string& guid,
                                                          const std::vector<BYTE>& userAccount);

// For a setup started without a scope switch, before it asks for an administrator's rights:
// the current user alone when the only earlier installation of its product is one, so that
// it is upgraded so, with no rights asked. The product is read from the script near the
// end of `program` (a hint: the run itself reads the package whole). Nothing otherwise, and
// nothing when the script cannot be found or read.
std::optional<InstallScope> ScopeToFollow(const std::string& program);

}  // namespace kolvane
