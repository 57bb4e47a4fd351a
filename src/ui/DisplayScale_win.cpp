/*
 * Finds the per-monitor DPI functions in user32 at run time, so the program still runs on systems
 * without them. WindowDpi falls back to the screen's DPI, and FrameSize falls back to the
 * system-wide frame sizing there.
 */
#include "ui/DisplayScale_win.h"

namespace kolvane {

namespace {

// Both come with Windows 10 (1607); earlier systems scale the whole system alike.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename Function>
Function UserFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A DPI of zero or less from the screen counts as the 96-DPI design scale.
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

UINT WindowDpi(HWND window) {
    static const auto forWindow = UserFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    const UINT dpi = forWindow ? forWindow(window) : 0;
    return dpi ? dpi : SystemDpi();
}

SIZE FrameSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjustForDpi =
        UserFunction<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    // For example, a 400 x 300 client area at 144 DPI becomes 600 x 450 before the borders and
    // caption are added.
    RECT frame{0, 0, Scaled(clientWidth, dpi), Scaled(clientHeight, dpi)};
    // Used when the DPI-aware call is missing or fails; it sizes the frame by the system's
    // metrics, not by `dpi`.
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace kolvane
