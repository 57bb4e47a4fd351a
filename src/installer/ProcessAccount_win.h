#pragma once
// Who a process runs as.
#include <windows.h>

#include <vector>

namespace kolvane {

// The account (its SID) whose token `process` runs with; empty when the token cannot be
// read.
std::vector<BYTE> AccountOf(HANDLE process);

// The same for this process.
std::vector<BYTE> RunningAccount();

// Whether this process holds an administrator's rights: an elevated administrator, or the
// system itself. Without elevation an administrator's token holds the group for denying
// only, and the answer is no. When the system cannot tell, the answer is yes: the caller
// then neither asks for rights that could not help nor trusts less than an administrator.
bool HasAdministratorRights();

}  // namespace kolvane
