/*
 * Reads which account a process runs as, from its token's user SID, and whether this process's
 * token counts as a member of the built-in administrators group.
 */
#include "installer/ProcessAccount_win.h"

#include "package/FileHandle_win.h"

namespace kolvane {

std::vector<BYTE> AccountOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const FileHandle token(raw);
    DWORD size = 0;
    // Asked with no buffer, this call only reports in size how many bytes the user data needs.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    // The SID points into user, which is freed on return, so its bytes are copied out.
    return {static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + GetLengthSid(sid)};
}

std::vector<BYTE> RunningAccount() { return AccountOf(GetCurrentProcess()); }

bool HasAdministratorRights() {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return true;
    BOOL member = TRUE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = TRUE;
    FreeSid(administrators);
    return member;
}

}  // namespace kolvane
