#include "ui/Shell_win.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
// Needs the declarations of the headers above.
#include <knownfolders.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "package/WideText_win.h"
#include "package/PlatformError_win.h"

namespace kolvane {

namespace {

// The tree inside the shell's folder picker.
constexpr int kFolderTreeId = 0x3741;

// Disables the thread's other top-level windows while a dialog runs and enables them
// again when it ends, however it ends. The dialog itself takes care of its owner.
class OtherWindowsDisabled {
  public:
    explicit OtherWindowsDisabled(HWND owner) : owner_(owner) {
        EnumThreadWindows(GetCurrentThreadId(), &OtherWindowsDisabled::Disable,
                          reinterpret_cast<LPARAM>(this));
    }
    ~OtherWindowsDisabled() {
        for (HWND window : disabled_) EnableWindow(window, TRUE);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

  private:
    static BOOL CALLBACK Disable(HWND window, LPARAM parameter) {
        auto& self = *reinterpret_cast<OtherWindowsDisabled*>(parameter);
        if (window != self.owner_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            self.disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND owner_;
    std::vector<HWND> disabled_;
};

struct PidlFree {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED || !data) return 0;
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    // The first request is now and then ignored while the tree still fills; a second one
    // takes.
    HWND tree = GetDlgItem(dialog, kFolderTreeId);
    if (tree && !TreeView_GetSelection(tree)) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

std::string UserProgramsFolder() {
    // Asked whole: the older call fills a buffer of 260 characters.
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    const std::wstring path = SUCCEEDED(result) ? folder : L"";
    CoTaskMemFree(folder);
    if (FAILED(result))
        throw PlatformError("Cannot find the user's own programs folder. " +
                            SystemErrorText(static_cast<DWORD>(result)));
    return Narrow(path) + "\\Programs";
}

std::vector<std::string> SystemProgramFolders() {
    std::vector<std::string> folders;
    for (const int kind : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t folder[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, kind, nullptr, SHGFP_TYPE_CURRENT, folder)))
            folders.push_back(Narrow(folder));
    }
    // A 32-bit program is told the 32-bit folder for both: the 64-bit one comes from here.
    wchar_t native[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.push_back(Narrow({native, length}));
    return folders;
}

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title,
                                           const std::string& initialFolder) {
    std::wstring initial = Wide(initialFolder);
    if (!initial.empty() && initial.back() == L'\\') initial.pop_back();
    const std::wstring wideTitle = Wide(title);
    wchar_t displayName[MAX_PATH] = L"";

    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = wideTitle.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = BrowseCallback;
    browse.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());

    std::unique_ptr<ITEMIDLIST, PidlFree> chosen;
    {
        OtherWindowsDisabled disabled(owner);
        chosen.reset(SHBrowseForFolderW(&browse));
    }
    if (!chosen) return std::nullopt;
    // Asked into a buffer that grows: the older call stops at 260 characters.
    for (std::wstring path(MAX_PATH, L'\0'); path.size() <= 32768; path.resize(path.size() * 2)) {
        if (SHGetPathFromIDListEx(chosen.get(), path.data(), static_cast<DWORD>(path.size()),
                                  GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            return Narrow(path);
        }
    }
    return std::nullopt;
}

std::string NewGuidString() {
    GUID guid;
    wchar_t text[64];
    if (FAILED(CoCreateGuid(&guid)) || !StringFromGUID2(guid, text, 64)) return {};
    // The registry form is plain ASCII: braces, hexadecimal digits and hyphens.
    return std::string(text, text + wcslen(text));
}

int SmallIconIndex(const std::string& path) {
    SHFILEINFOW info{};
    SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

HIMAGELIST SystemSmallImages() {
    SHFILEINFOW info{};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

void OpenUrl(const std::string& url) {
    ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kolvane
