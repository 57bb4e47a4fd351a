#include "app/LibrarySearch_win.h"

#include <windows.h>

namespace kolvane {

void RestrictLibrarySearch() {
    // Systems without the update that brought SetDefaultDllDirectories lack the function:
    // asked for by name, it is simply not there.
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without it, at least the current folder leaves the search; the program loads its own
    // libraries by full path from the system folder in either case.
    SetDllDirectoryW(L"");
}

}  // namespace kolvane
