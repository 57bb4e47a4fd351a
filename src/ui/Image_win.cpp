/*
 * Shows a picture, stretched to fill its whole client area, in a window class of its own. Assign
 * decodes the picture's file bytes, such as those ResourceBytes returns, through an in-memory
 * stream with OleLoadPicture. It keeps the result in picture_ and invalidates the window. On
 * WM_PAINT, the window procedure finds the Image through Control::FromHandle and calls Paint.
 * Paint fills the background and renders the picture over it.
 */
#include "ui/Image_win.h"

#include <olectl.h>
#include <shlwapi.h>

#include "package/WideText_win.h"
#include "ui/DisplayScale_win.h"

namespace kolvane {

namespace {

constexpr wchar_t kImageClass[] = L"KolvaneImage";

}  // namespace

void Image::Create(HWND parent, ControlId id, Bounds bounds) {
    // The class is registered on the first Create only; each later Create reuses it.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Image::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kImageClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    CreateHandle(parent, id, bounds, kImageClass, "", 0);
}

// On failure the earlier picture stays in place and nothing is repainted.
bool Image::Assign(std::string_view bytes) {
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<UINT>(bytes.size()));
    if (!stream) return false;
    IPicture* picture = nullptr;
    const HRESULT result = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE,
                                          IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(result) || !picture) return false;
    picture_.reset(picture);
    InvalidateRect(Handle(), nullptr, TRUE);
    return true;
}

void Image::Clear() {
    picture_.reset();
    InvalidateRect(Handle(), nullptr, TRUE);
}

void Image::Paint(HDC dc) const {
    RECT frame;
    GetClientRect(Handle(), &frame);
    FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
    // With no picture assigned, the control shows only the button-face background.
    if (!picture_) return;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    // These sizes are in HIMETRIC units, not pixels; Render maps the whole picture onto the frame.
    picture_->get_Width(&width);
    picture_->get_Height(&height);
    // On a scaled display, stretched pictures are smoothed; at 96 DPI they show as they
    // always have.
    if (WindowDpi(Handle()) != kDesignDpi) {
        // After the HALFTONE mode is chosen, the brush origin has to be set again, which the next
        // call does.
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    }
    // The picture's own units run upwards: start at its bottom edge and go up.
    picture_->Render(dc, 0, 0, frame.right, frame.bottom, 0, height, width, -height, &frame);
}

LRESULT CALLBACK Image::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painting covers the whole frame
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            // With no Image behind the window, BeginPaint and EndPaint still validate the update
            // region, so WM_PAINT does not keep arriving.
            if (auto* image = static_cast<Image*>(Control::FromHandle(window))) image->Paint(dc);
            EndPaint(window, &paint);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns an empty view when the named RCDATA resource is missing or fails to load. The bytes live
// in the loaded module and are never freed.
std::string_view ResourceBytes(const char* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, Wide(name).c_str(), RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    if (!loaded) return {};
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource)};
}

}  // namespace kolvane
