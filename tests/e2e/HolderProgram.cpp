// A stand-in for a product's own program in the end-to-end tests: it shows a window and holds
// a file open, as a running program holds its files, until its window is closed. The file is
// its own program file, or the one named by its argument.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

LRESULT CALLBACK HolderWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring FileToHold() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring file;
    if (arguments && count > 1) {
        file = arguments[1];
    } else {
        file.resize(32768);
        file.resize(GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
    }
    LocalFree(arguments);
    return file;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // Others may read it, nothing more: it can be neither replaced nor deleted meanwhile.
    HANDLE held = CreateFileW(FileToHold().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 3;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HolderWindow;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"KolvaneHolder";
    RegisterClassW(&windowClass);
    CreateWindowW(L"KolvaneHolder", L"Holder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                  nullptr, nullptr, instance, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    CloseHandle(held);
    return 0;
}
