#include "ui/Shell_win.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
// Needs the declarations of the headers above.
#include <knownfolders.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "package/AnsiText.h"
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
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    // The first request is now and then ignored while the tree still fills; a second one
    // takes.
    HWND tree = GetDlgItem(dialog, kFolderTreeId);
    if (tree && !TreeView_GetSelection(tree)) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

std::string UserProgramsFolder() {
    // Asked in UTF-16, whole: the ANSI call fills a buffer of 260 characters.
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    const std::u16string path = SUCCEEDED(result) ? reinterpret_cast<const char16_t*>(folder) : u"";
    CoTaskMemFree(folder);
    if (FAILED(result))
        throw PlatformError("Cannot find the user's own programs folder. " +
                            SystemErrorText(static_cast<DWORD>(result)));
    return WideToAnsi(path) + "\\Programs";
}

std::vector<std::string> SystemProgramFolders() {
    std::vector<std::string> folders;
    for (const int kind : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        char folder[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(nullptr, kind, nullptr, SHGFP_TYPE_CURRENT, folder)))
            folders.emplace_back(folder);
    }
    // A 32-bit program is told the 32-bit folder for both: the 64-bit one comes from here.
    char native[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("ProgramW6432", native, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.emplace_back(native);
    return folders;
}

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title,
                                           const std::string& initialFolder) {
    std::string initial = initialFolder;
    if (!initial.empty() && initial.back() == '\\') initial.pop_back();
    char displayName[MAX_PATH] = "";

    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = BrowseCallback;
    browse.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());

    std::unique_ptr<ITEMIDLIST, PidlFree> chosen;
    {
        OtherWindowsDisabled disabled(owner);
        chosen.reset(SHBrowseForFolderA(&browse));
    }
    if (!chosen) return std::nullopt;
    // Asked in UTF-16 into a buffer that grows: the ANSI call stops at 260 characters.
    for (std::u16string path(MAX_PATH, u'\0'); path.size() <= 32768; path.resize(path.size() * 2)) {
        if (SHGetPathFromIDListEx(chosen.get(), reinterpret_cast<wchar_t*>(path.data()),
                                  static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
            path.resize(std::char_traits<char16_t>::length(path.c_str()));
            return WideToAnsi(path);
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
    SHFILEINFOA info{};
    SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

HIMAGELIST SystemSmallImages() {
    SHFILEINFOA info{};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

void OpenUrl(const std::string& url) {
    ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kolvane
