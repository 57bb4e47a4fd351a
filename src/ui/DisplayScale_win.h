#pragma once
// The display scale of a window. Forms are laid out in coordinates of a 96-DPI display and
// scaled to the DPI of the monitor their window is on; a window that moves to a monitor of
// another scale is laid out again.
#include <windows.h>

namespace kolvane {

inline constexpr UINT kDesignDpi = 96;

// The DPI of the monitor the window is on; the system's where the system knows no other.
UINT WindowDpi(HWND window);

// A length of the 96-DPI layout at `dpi`.
inline int Scaled(int length, UINT dpi) {
    return MulDiv(length, static_cast<int>(dpi), kDesignDpi);
}

// The window size whose client area is `clientWidth` x `clientHeight` at `dpi`.
SIZE FrameSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace kolvane
