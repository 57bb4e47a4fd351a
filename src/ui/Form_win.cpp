#include "ui/Form_win.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "package/WideText_win.h"
#include "ui/Application_win.h"
#include "ui/Control_win.h"
#include "ui/DisplayScale_win.h"

namespace kolvane {

namespace {

constexpr DWORD kFixedStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFixedExStyle = WS_EX_CONTROLPARENT;

void RegisterFormClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW existing;
    if (GetClassInfoW(GetModuleHandleW(nullptr), name, &existing)) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

constexpr wchar_t kFormProperty[] = L"KolvaneForm";

// The form's font: 8 points at 96 DPI, as tall in pixels as the scale makes it, in `face`
// or the form's own.
HFONT FormFont(UINT dpi, const std::wstring& face) {
    return CreateFontW(-Scaled(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face.empty() ? L"MS Sans Serif" : face.c_str());
}

struct Scale {
    UINT dpi;
    HFONT font;
};

BOOL CALLBACK ScaleControl(HWND child, LPARAM scale) {
    const auto& [dpi, font] = *reinterpret_cast<const Scale*>(scale);
    if (Control* control = Control::FromHandle(child)) control->ApplyScale(dpi, font);
    return TRUE;
}

// Turns `window` right to left and puts its children back at the same offsets, which now
// count from its right edge; then those of them that mirror too, and theirs.
void MirrorLayout(HWND window) {
    std::vector<std::pair<HWND, RECT>> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT bounds{};
        GetWindowRect(child, &bounds);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
        children.emplace_back(child, bounds);
    }
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    for (const auto& [child, bounds] : children) {
        SetWindowPos(child, nullptr, bounds.left, bounds.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const Control* control = Control::FromHandle(child);
        if (!control || control->MirrorsWithLayout()) MirrorLayout(child);
    }
}

}  // namespace

Form::~Form() {
    if (handle_ && IsWindow(handle_)) {
        RemovePropW(handle_, kFormProperty);
        DestroyWindow(handle_);
    }
    if (font_) DeleteObject(font_);
}

void Form::Create(const FormLayout& layout) {
    RegisterFormClass(layout.windowClass, &Form::WindowProc);
    clientWidth_ = layout.clientWidth;
    clientHeight_ = layout.clientHeight;
    // Made at its size on a 96-DPI display, then sized for the scale of the monitor it is on.
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&frame, kFixedStyle, FALSE, kFixedExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    handle_ = CreateWindowExW(kFixedExStyle, layout.windowClass, Wide(layout.caption).c_str(),
                              kFixedStyle, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetPropW(handle_, kFormProperty, this);
    const UINT dpi = WindowDpi(handle_);
    if (dpi != kDesignDpi) {
        const SIZE scaled = FrameSize(clientWidth_, clientHeight_, kFixedStyle, kFixedExStyle, dpi);
        SetWindowPos(handle_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - scaled.cx) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - scaled.cy) / 2, scaled.cx, scaled.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    font_ = FormFont(dpi, face_);
    // Focus rectangles and access keys show from the start: a keyboard user must see where
    // the focus is before pressing a key.
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    App().FormCreated(*this);
    CreateControls();
    RunHandler([this] { FormCreate(); });
}

void Form::SetCaption(std::string_view caption) {
    SetWindowTextW(handle_, Wide(caption).c_str());
}

void Form::SetFontFace(std::wstring face) {
    face_ = std::move(face);
    const HFONT previous = font_;
    const Scale scale{WindowDpi(handle_), FormFont(WindowDpi(handle_), face_)};
    font_ = scale.font;
    EnumChildWindows(handle_, ScaleControl, reinterpret_cast<LPARAM>(&scale));
    DeleteObject(previous);
}

void Form::LayOutRightToLeft() {
    if (GetWindowLongPtrW(handle_, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) return;
    MirrorLayout(handle_);
    RedrawWindow(handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void Form::Show() {
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
}

void Form::Hide() {
    ShowWindow(handle_, SW_HIDE);
}

Form* Form::FromHandle(HWND handle) {
    return static_cast<Form*>(GetPropW(handle, kFormProperty));
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Form* form = FromHandle(window)) return form->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (Control* control = Control::FromHandle(reinterpret_cast<HWND>(lParam)))
                control->Command(HIWORD(wParam));
            // The dialog navigation's Enter and Esc come without a control.
            else if (lParam == 0 && LOWORD(wParam) == IDOK)
                RunHandler([this] { FormEnterKey(); });
            else if (lParam == 0 && LOWORD(wParam) == IDCANCEL)
                RunHandler([this] { FormEscapeKey(); });
            return 0;
        case WM_ACTIVATE: {
            // Leaving, the form keeps its focused control, and gives it the focus again when
            // it comes back, as a dialog does: after a message box, say. The first time, the
            // first control that Tab reaches takes it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused && IsChild(handle_, focused)) focus_ = focused;
                break;
            }
            const bool kept =
                focus_ && IsWindow(focus_) && IsWindowVisible(focus_) && IsWindowEnabled(focus_);
            const HWND target = kept ? focus_ : GetNextDlgTabItem(handle_, nullptr, FALSE);
            if (!target) break;
            SetFocus(target);
            return 0;
        }
        case WM_NOTIFY: {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (Control* control = Control::FromHandle(header.hwndFrom))
                return control->Notify(header);
            return 0;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_GETMINMAXINFO: {
            // The form keeps its size where the scale makes it larger than the screen.
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
            const SIZE size = FrameSize(clientWidth_, clientHeight_, kFixedStyle, kFixedExStyle,
                                        WindowDpi(handle_));
            limits.ptMaxTrackSize.x = std::max(limits.ptMaxTrackSize.x, size.cx);
            limits.ptMaxTrackSize.y = std::max(limits.ptMaxTrackSize.y, size.cy);
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: every control is placed again, with a font
            // for that scale, and the window takes the place the system suggests.
            const HFONT previous = font_;
            const Scale scale{HIWORD(wParam), FormFont(HIWORD(wParam), face_)};
            font_ = scale.font;
            EnumChildWindows(handle_, ScaleControl, reinterpret_cast<LPARAM>(&scale));
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            DeleteObject(previous);
            return 0;
        }
        case WM_CLOSE:
            RunHandler([this] { FormClose(); });
            Hide();
            if (App().MainForm() == this) App().Terminate();
            return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace kolvane
