#include "ui/OpenDialog_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <stdexcept>

#include "package/WideText_win.h"
#include "ui/Application_win.h"

namespace kolvane {

namespace {

// Room for many names at once when several files are chosen; it grows when they need more.
constexpr size_t kNamesBuffer = 64 * 1024;
// Besides the folder and the names as the name box shows them: the zeros between them.
constexpr size_t kNamesSlack = 64;

// The buffer the dialog fills, reached from its hook through lCustData.
struct NamesBuffer {
    std::wstring units;
};

// A choice that does not fit the buffer would end the dialog as if cancelled. Before the
// dialog takes the chosen names, the buffer grows to hold the folder and every name, as the
// name box lists them ("a" "b" ...), which is more than they take once separated by zeros.
void MakeRoom(HWND dialog, OPENFILENAMEW& ofn) {
    const LRESULT typed = SendMessageW(dialog, CDM_GETSPEC, 0, 0);
    const LRESULT folder = SendMessageW(dialog, CDM_GETFOLDERPATH, 0, 0);
    if (typed < 0 || folder < 0) return;
    const size_t needed = static_cast<size_t>(typed) + static_cast<size_t>(folder) + kNamesSlack;
    if (needed <= ofn.nMaxFile) return;
    auto& names = reinterpret_cast<NamesBuffer*>(ofn.lCustData)->units;
    names.resize(std::max(needed, 2 * names.size()));
    ofn.lpstrFile = names.data();
    ofn.nMaxFile = static_cast<DWORD>(names.size());
}

// On the dialog itself: names typed into the name box reach it only with OK (or Enter),
// without a change of selection.
LRESULT CALLBACK OkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                        DWORD_PTR ofn) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        MakeRoom(dialog, *reinterpret_cast<OPENFILENAMEW*>(ofn));
    if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, OkProc, id);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

// The hook's window is an empty child of the dialog; notifications name the structure the
// dialog works with.
UINT_PTR CALLBACK Hook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    HWND dialog = GetParent(child);
    if (notify->hdr.code == CDN_INITDONE)
        SetWindowSubclass(dialog, OkProc, 0, reinterpret_cast<DWORD_PTR>(notify->lpOFN));
    else if (notify->hdr.code == CDN_SELCHANGE)
        MakeRoom(dialog, *notify->lpOFN);
    return 0;
}

// The dialog's library is loaded when a dialog first opens, not with the program: it brings in
// the printing system (under Wine the host's print, TLS and Kerberos libraries, over 4 MiB of
// a setup's working set), which a setup or an uninstaller never uses.
BOOL ShowOpenFileDialog(OPENFILENAMEW& dialog) {
    using Function = BOOL(WINAPI*)(OPENFILENAMEW*);
    static const Function function = [] {
        const HMODULE library = LoadSystemLibrary("comdlg32.dll");
        return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(
                             GetProcAddress(library, "GetOpenFileNameW")))
                       : nullptr;
    }();
    if (!function) throw std::runtime_error("The file dialog cannot be opened.");
    return function(&dialog);
}

}  // namespace

bool OpenDialog::Execute(HWND owner) {
    std::wstring filter = Wide(filter_ + '|');
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    NamesBuffer names{std::wstring(kNamesBuffer, L'\0')};

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = names.units.data();
    dialog.nMaxFile = static_cast<DWORD>(names.units.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (multiSelect_) {
        dialog.Flags |= OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK;
        dialog.lpfnHook = Hook;
        dialog.lCustData = reinterpret_cast<LPARAM>(&names);
    }
    files_.clear();
    if (!ShowOpenFileDialog(dialog)) return false;

    // One file: its full path. Several: the folder, then each name, each ended by a zero.
    const std::wstring& chosen = names.units;
    const std::wstring first = chosen.c_str();
    size_t next = first.size() + 1;
    if (!multiSelect_ || chosen[next] == L'\0') {
        files_.push_back(Narrow(first));
        return true;
    }
    const std::string folder = Narrow(first.back() == L'\\' ? first : first + L'\\');
    while (chosen[next] != L'\0') {
        const std::wstring name = chosen.c_str() + next;
        files_.push_back(folder + Narrow(name));
        next += name.size() + 1;
    }
    return true;
}

}  // namespace kolvane
