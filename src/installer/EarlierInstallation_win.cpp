/*
 * Finds the earlier installations of a product from its entries in the machine's and a user's
 * uninstall lists, each checked against the uninstaller file it names. ScopeToFollow reads the
 * product's GUID from the script near the end of a setup, looks those installations up and passes
 * on only a current-user choice. Any failure leaves the decision to the run.
 */
#include "installer/EarlierInstallation_win.h"

#include <sddl.h>

#include "installer/InstallerState.h"
#include "installer/ProcessAccount_win.h"
#include "installer/Registration_win.h"
#include "package/ExeMod.h"
#include "package/TailSection.h"
#include "package/WideFiles_win.h"
#include "package/WideText_win.h"
#include "script/PackageLayout.h"
#include "script/ProjectRules.h"
#include "script/ScriptText.h"
#include "ui/Registry_win.h"

namespace kolvane {

namespace {

// The root of the user's own list for `account`, and its key below that root.
std::pair<HKEY, std::string> UserListOf(const std::vector<BYTE>& account) {
    const std::vector<BYTE> running = RunningAccount();
    // An empty account, or this process's own, reads HKEY_CURRENT_USER; any other account is found
    // under HKEY_USERS by its string SID. A failed conversion gives a null root, and the caller
    // then skips the user's list.
    if (account.empty() || account == running) return {HKEY_CURRENT_USER, kUninstallKey};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<BYTE*>(account.data()), &text)) return {nullptr, ""};
    const std::optional<std::string> sid = TryNarrow(text);
    LocalFree(text);
    if (!sid) return {nullptr, ""};
    return {HKEY_USERS, *sid + "\\" + kUninstallKey};
}

std::optional<EarlierInstallation> InstallationIn(HKEY root, const std::string& list,
                                                  InstallScope scope, const std::string& guid) {
    const RegistryKey entry = RegistryKey::Open(root, list + "\\" + guid, KEY_READ | kRegistryView);
    if (!entry) return std::nullopt;
    const std::optional<std::string> location = entry.ReadString("InstallLocation");
    const std::optional<std::string> command = entry.ReadString("UnInstallString");
    if (!location || location->empty() || !command) return std::nullopt;
    EarlierInstallation installation;
    installation.scope = scope;
    // "C:\Tool" and "C:\Tool\" both give the folder "C:\Tool\", so the uninstaller path is the
    // same either way. The entry is dropped unless that file exists and the command starts with
    // it, as CommandStarts judges.
    installation.folder = location->ends_with('\\') ? *location : *location + "\\";
    installation.uninstaller = installation.folder + kUninstallerName;
    if (!FileExists(installation.uninstaller) || !CommandStarts(*command, installation.uninstaller))
        return std::nullopt;
    installation.version = entry.ReadString("DisplayVersion").value_or("");
    installation.language = LanguageOfEntry(entry);
    return installation;
}

// How far from the end of a setup its script is looked for: behind it lie at most the
// uninstaller's signature and the setup's own. Most scripts lie within the first window;
// the wider one serves projects of many thousands of files.
constexpr size_t kScriptWindows[] = {size_t{256} << 10, size_t{4} << 20};

}  // namespace

std::vector<EarlierInstallation> FindEarlierInstallations(const std::string& guid,
                                                          const std::vector<BYTE>& userAccount) {
    std::vector<EarlierInstallation> found;
    if (!IsRegistryGuid(guid)) return found;
    // The machine's entry goes in before the user's, so callers see them in that order.
    if (auto machine =
            InstallationIn(HKEY_LOCAL_MACHINE, kUninstallKey, InstallScope::AllUsers, guid))
        found.push_back(std::move(*machine));
    const auto [userRoot, userList] = UserListOf(userAccount);
    if (userRoot)
        if (auto user = InstallationIn(userRoot, userList, InstallScope::CurrentUser, guid))
            found.push_back(std::move(*user));
    return found;
}

std::optional<InstallScope> ScopeToFollow(const std::string& program) {
    try {
        const std::shared_ptr<const ByteSource> setup = OpenFileSource(program);
        std::optional<std::string> script;
        // The 256 KiB window is tried first, and the 4 MiB one only when the first finds no
        // script; the first hit stops the loop.
        for (const size_t window : kScriptWindows)
            if ((script = SectionNearEnd(*setup, package_sections::kScriptFile, window))) break;
        if (!script) return std::nullopt;
        InstallerState state;
        ReadScriptValues(ReadScriptLines(*script, program), ScriptReader::Installer, "", state);
        const ScopeChoice choice =
            ChooseScope(std::nullopt, FindEarlierInstallations(state.GUID, RunningAccount()));
        // ChooseScope is given no scope switch, since the run has none. Only a current-user choice
        // is passed on, so an all-users one, like any thrown error, leaves the decision to the
        // run.
        if (choice.scope == InstallScope::CurrentUser) return choice.scope;
    } catch (const std::exception&) {
        // The run decides as it always did.
    }
    return std::nullopt;
}

}  // namespace kolvane
