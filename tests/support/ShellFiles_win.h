#pragma once
// Test helpers over files the program leaves: the names in a folder, and what a shell
// link starts, read back through the shell's own link object.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "FolderFiles_win.h"

namespace kolvane::testing_support {

struct LinkInfo {
    std::string target;
    std::string arguments;
};

// Nothing when the link cannot be read. COM must be initialised on the calling thread.
inline std::optional<LinkInfo> ReadLink(const std::string& file) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    IPersistFile* persist = nullptr;
    std::optional<LinkInfo> result;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        const std::wstring wide = WideText(file);
        // The target by the link's item list: the path it keeps beside it may be in a code
        // page that does not hold every name.
        ITEMIDLIST* items = nullptr;
        wchar_t target[MAX_PATH] = L"";
        wchar_t arguments[MAX_PATH] = L"";
        if (SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetIDList(&items)) && items && SHGetPathFromIDListW(items, target) &&
            SUCCEEDED(link->GetArguments(arguments, MAX_PATH)))
            result = LinkInfo{NarrowText(target), NarrowText(arguments)};
        CoTaskMemFree(items);
        persist->Release();
    }
    link->Release();
    return result;
}

}  // namespace kolvane::testing_support
