#pragma once
// A top-level window of the program. A form registers its own window class (named as
// the form's class, so that it can be found from outside), creates its controls and
// runs its creation handler while it is created, and hands each control's
// notifications to that control.
#include <windows.h>

#include <string>
#include <string_view>

namespace kolvane {

struct FormLayout {
    const wchar_t* windowClass;
    std::string_view caption;
    int clientWidth;
    int clientHeight;
};

class Form {
  public:
    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // Creates the window hidden and centred on the screen, fixed in size (single border,
    // system menu and minimise box) at the layout's client size scaled to the window's
    // display, then CreateControls, then FormCreate.
    void Create(const FormLayout& layout);

    HWND Handle() const { return handle_; }
    void Show();
    void Hide();
    bool Visible() const { return IsWindowVisible(handle_) != FALSE; }
    void Close() { SendMessageW(handle_, WM_CLOSE, 0, 0); }
    void SetCaption(std::string_view caption);
    // The typeface of every control from now on, at the form's size; empty: the form's own.
    void SetFontFace(std::wstring face);
    // Lays the form out right to left, once: each row's first control stands rightmost and
    // bars fill from the right; controls that keep their own direction are only moved.
    void LayOutRightToLeft();

    static Form* FromHandle(HWND handle);

  protected:
    virtual void CreateControls() = 0;
    virtual void FormCreate() {}
    // Runs when the window is asked to close; the form is hidden afterwards, and closing
    // the main form ends the program.
    virtual void FormClose() {}
    // Enter where no button has the focus, and Esc.
    virtual void FormEnterKey() {}
    virtual void FormEscapeKey() {}

    HFONT Font() const { return font_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring face_;     // empty: the form's own
    HWND focus_ = nullptr;  // the control that had the focus when the form lost it
    int clientWidth_ = 0;   // at 96 DPI
    int clientHeight_ = 0;
};

}  // namespace kolvane
