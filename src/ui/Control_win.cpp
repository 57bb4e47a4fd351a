/*
 * Wraps Win32 child windows as Control objects. CreateHandle makes each window at its design
 * bounds scaled to the parent's DPI. It marks the window with a property that leads back to its
 * object, for FromHandle, and gives it the parent's font. ApplyScale later places the window again
 * from those stored design bounds. Subclasses choose the window class and style, and turn the
 * notification codes passed to Command into OnClick or OnChange calls through RunHandler. Panels
 * and group boxes share a registered class whose procedure forwards child notifications upward.
 */
#include "ui/Control_win.h"

#include <commctrl.h>

#include <algorithm>

#include "package/WideText_win.h"
#include "ui/Application_win.h"
#include "ui/DisplayScale_win.h"

namespace kolvane {

namespace {

constexpr wchar_t kPanelClass[] = L"KolvanePanel";
// Marks the windows made by this layer and leads back to their objects.
constexpr wchar_t kControlProperty[] = L"KolvaneControl";
// DefWindowProcW keeps no font, so the panel answers WM_SETFONT and WM_GETFONT from this property;
// CreateHandle asks the parent for it when children are made inside a panel.
constexpr wchar_t kFontProperty[] = L"KolvaneFont";
// The titled frame of a group box, which stays under every other child.
constexpr wchar_t kFrameProperty[] = L"KolvaneFrame";

// Containers pass what their children report on to their own parent, up to the form.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_DRAWITEM:
            // The ancestor's reply is returned as the panel's own, so a button nested in a group
            // box still reaches the form's command handling and color answers.
            return SendMessageW(GetParent(window), message, wParam, lParam);
        case WM_SETFONT:
            SetPropW(window, kFontProperty, reinterpret_cast<HANDLE>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetPropW(window, kFontProperty));
        // The frame's own creation also arrives here, before GroupBox::Create stores it as a
        // property, so only children created later push the frame to the bottom.
        case WM_PARENTNOTIFY:
            // A new child goes under its older siblings, the frame among them: clipped by
            // the frame, it would never show.
            if (LOWORD(wParam) == WM_CREATE)
                if (HWND frame = static_cast<HWND>(GetPropW(window, kFrameProperty)))
                    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        case WM_NCDESTROY:
            // The frame is a child and goes with the panel, and the font is not deleted here; only
            // the properties are dropped, at the last message the window gets.
            RemovePropW(window, kFontProperty);
            RemovePropW(window, kFrameProperty);
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPanelClass() {
    // The class is registered once, on the first Panel::Create; later calls do nothing.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = PanelProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kPanelClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

namespace {

Bounds ScaledBounds(Bounds bounds, UINT dpi) {
    return {Scaled(bounds.left, dpi), Scaled(bounds.top, dpi), Scaled(bounds.width, dpi),
            Scaled(bounds.height, dpi)};
}

}  // namespace

void Control::CreateHandle(HWND parent, ControlId id, Bounds bounds, const wchar_t* windowClass,
                           std::string_view text, DWORD style, DWORD exStyle) {
    // The unscaled bounds are kept so that each later DPI change is computed from the design
    // numbers and changes do not compound.
    design_ = bounds;
    const Bounds placed = ScaledBounds(bounds, WindowDpi(parent));
    handle_ = CreateWindowExW(exStyle, windowClass, Wide(text).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, placed.left,
                              placed.top, placed.width, placed.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id.value)),
                              GetModuleHandleW(nullptr), nullptr);
    // The object's address is stored in the window; FromHandle returns null for windows this layer
    // did not make.
    SetPropW(handle_, kControlProperty, this);
    SendMessageW(handle_, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
}

Control::~Control() {
    // Only the property is removed and the window is not destroyed, so a later FromHandle on a
    // surviving window returns null instead of a dead object.
    if (handle_ && IsWindow(handle_)) RemovePropW(handle_, kControlProperty);
}

Control* Control::FromHandle(HWND handle) {
    return handle ? static_cast<Control*>(GetPropW(handle, kControlProperty)) : nullptr;
}

void Control::ApplyScale(UINT dpi, HFONT font) {
    Place(dpi);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Control::Place(UINT dpi) {
    const Bounds placed = ScaledBounds(design_, dpi);
    SetWindowPos(handle_, nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetText(std::string_view text) {
    SetWindowTextW(handle_, Wide(text).c_str());
}

std::string Control::Text() const {
    // The buffer has room for the terminating null. GetWindowTextLengthW may count more than is
    // copied, so the string is cut to the count GetWindowTextW returns.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void Control::SetVisible(bool visible) {
    ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}
bool Control::Visible() const {
    // This reads the control's own WS_VISIBLE style, so a control inside a hidden parent still
    // reports true, unlike IsWindowVisible in Button::Pressable.
    return (GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}
void Control::SetFocus() {
    ::SetFocus(handle_);
}
void Control::BringToFront() {
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Control::Repaint() {
    RedrawWindow(handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Label::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption,
                   DWORD style) {
    CreateHandle(parent, id, bounds, L"STATIC", caption, SS_LEFT | SS_NOPREFIX | style);
}

void Label::CreateName(HWND parent, ControlId id, std::string_view name) {
    // A hidden label of zero size holds a text that Text reads back without ever showing it.
    Create(parent, id, {0, 0, 0, 0}, name);
    SetVisible(false);
}

namespace {

LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
    if (message == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void LinkLabel::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption) {
    // SS_NOTIFY makes the static send STN_CLICKED, which Command turns into OnClick.
    Label::Create(parent, id, bounds, caption, SS_NOTIFY);
    SetWindowSubclass(Handle(), LinkProc, 0, 0);
}

void LinkLabel::Command(WORD code) {
    if (code == STN_CLICKED && OnClick) RunHandler(OnClick);
}

void Button::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption) {
    CreateHandle(parent, id, bounds, L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON);
}

void Button::Command(WORD code) {
    if (code == BN_CLICKED && OnClick) RunHandler(OnClick);
}

void Button::SetDefault(bool isDefault) {
    SendMessageW(Handle(), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

bool Button::Pressable() const {
    // IsWindowVisible also requires every ancestor to be visible, so a button on a hidden panel is
    // not pressable.
    return IsWindowVisible(Handle()) && IsWindowEnabled(Handle());
}

void CheckBox::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption,
                      bool checked) {
    CreateHandle(parent, id, bounds, L"BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX);
    // The state is set after creation; BS_AUTOCHECKBOX then toggles it on each click without help.
    SetChecked(checked);
}

bool CheckBox::Checked() const {
    return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void CheckBox::SetChecked(bool checked) {
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::Command(WORD code) {
    if (code == BN_CLICKED && OnClick) RunHandler(OnClick);
}

void RadioButton::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption,
                         bool checked) {
    CreateHandle(parent, id, bounds, L"BUTTON", caption, WS_TABSTOP | BS_AUTORADIOBUTTON);
    SetChecked(checked);
}

void Edit::Create(HWND parent, ControlId id, Bounds bounds, std::string_view text) {
    CreateHandle(parent, id, bounds, L"EDIT", text, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
}

void Edit::Command(WORD code) {
    // For a single-line edit, text set through SetText also raises EN_CHANGE, and so OnChange.
    if (code == EN_CHANGE && OnChange) RunHandler(OnChange);
}

void Panel::Create(HWND parent, ControlId id, Bounds bounds, DWORD style) {
    RegisterPanelClass();
    // WS_EX_CONTROLPARENT lets IsDialogMessageW in Application::Handle move the focus with Tab
    // into the panel's children.
    CreateHandle(parent, id, bounds, kPanelClass, "", style, WS_EX_CONTROLPARENT);
}

void GroupBox::Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption) {
    // Not clipping its children: the frame child paints no background of its own, the
    // group box paints it under the frame.
    Panel::Create(parent, id, bounds, 0);
    // The frame is a plain child under every other one, so it never paints over them.
    const Bounds placed = ScaledBounds(bounds, WindowDpi(parent));
    // The frame has no control id and no object property, so FromHandle finds nothing for it; it
    // starts at 0,0 and fills the panel.
    HWND frame = CreateWindowExW(
        0, L"BUTTON", Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0,
        placed.width, placed.height, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(frame, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
    SetPropW(Handle(), kFrameProperty, frame);
}

void GroupBox::ApplyScale(UINT dpi, HFONT font) {
    Panel::ApplyScale(dpi, font);
    HWND frame = static_cast<HWND>(GetPropW(Handle(), kFrameProperty));
    // The frame's size comes from the group box's own design bounds, because it fills the panel
    // from its corner.
    const Bounds placed = ScaledBounds(DesignBounds(), dpi);
    SetWindowPos(frame, nullptr, 0, 0, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ListBox::Create(HWND parent, ControlId id, Bounds bounds, bool multiSelect) {
    // LBS_NOINTEGRALHEIGHT keeps the exact height given instead of rounding it to whole items;
    // without LBS_SORT, items stay in the order they were added.
    CreateHandle(parent, id, bounds, L"LISTBOX", "",
                 WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                     (multiSelect ? LBS_EXTENDEDSEL : 0),
                 WS_EX_CLIENTEDGE);
}

int ListBox::Count() const {
    return static_cast<int>(SendMessageW(Handle(), LB_GETCOUNT, 0, 0));
}

std::string ListBox::Item(int index) const {
    const LRESULT length = SendMessageW(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index out of range gives LB_ERR, and so an empty string.
    if (length == LB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(Handle(), LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return Narrow(text);
}

void ListBox::Add(std::string_view text) {
    SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void ListBox::Delete(int index) {
    SendMessageW(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}
void ListBox::Clear() {
    SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
}

bool ListBox::Selected(int index) const {
    // LB_GETSEL gives a positive value for a selected item, 0 otherwise and LB_ERR on error, so an
    // error reads as not selected.
    return SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void ListBox::SetSelected(int index, bool selected) {
    // Here the flag goes in wParam and the index in lParam, the reverse of LB_GETSEL.
    SendMessageW(Handle(), LB_SETSEL, selected, static_cast<LPARAM>(index));
}

void ProgressBar::Create(HWND parent, ControlId id, Bounds bounds) {
    CreateHandle(parent, id, bounds, PROGRESS_CLASSW, "", 0);
}

void ProgressBar::SetMax(int maximum) {
    SendMessageW(Handle(), PBM_SETRANGE32, 0, maximum);
}
int ProgressBar::Max() const {
    // FALSE asks PBM_GETRANGE for the high limit.
    return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, FALSE, 0));
}

void ProgressBar::SetPosition(int position) {
    // The position is clamped to 0..Max, so a value out of range stops the bar at one end.
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, Max())), 0);
}

int ProgressBar::Position() const {
    return static_cast<int>(SendMessageW(Handle(), PBM_GETPOS, 0, 0));
}

}  // namespace kolvane
