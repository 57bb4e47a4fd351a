#pragma once
// One small class per kind of control; each owns its window and forwards the control's
// notifications to named events. Every event runs through RunHandler.
//
// Controls are created inside a parent window (a form, a panel or a group box) at a
// position in that parent's client area, with the parent's font and a numeric id that
// stays stable, so that programs operating the window from outside can find them.
// Positions and sizes are those of a 96-DPI display; a control is placed at the parent's
// scale (DisplayScale_win.h) and placed again when that scale changes.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/ControlId.h"

namespace kolvane {

struct Bounds {
    int left;
    int top;
    int width;
    int height;
};

class Control {
  public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    HWND Handle() const { return handle_; }
    int Id() const { return GetDlgCtrlID(handle_); }

    void SetText(std::string_view text);
    std::string Text() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void SetFocus();
    void BringToFront();
    // Paints the control now, without waiting for the message loop.
    void Repaint();

    // The control object behind a window made by this layer, or nullptr.
    static Control* FromHandle(HWND handle);

    // Places the control for a display of `dpi` and gives it `font`.
    virtual void ApplyScale(UINT dpi, HFONT font);

    // Whether the control takes a right-to-left layout with its form: pictures keep their
    // pixels, and a field of paths and rich text read their own way instead.
    virtual bool MirrorsWithLayout() const { return true; }
    // A WM_COMMAND or WM_NOTIFY from this control, delivered by its form.
    virtual void Command(WORD /*code*/) {}
    virtual LRESULT Notify(const NMHDR& /*header*/) { return 0; }

  protected:
    void CreateHandle(HWND parent, ControlId id, Bounds bounds, const wchar_t* windowClass,
                      std::string_view text, DWORD style, DWORD exStyle = 0);

    // The bounds the control was created with, on a 96-DPI display.
    Bounds DesignBounds() const { return design_; }
    // Moves and sizes the control to its bounds at `dpi`.
    void Place(UINT dpi);

  private:
    HWND handle_ = nullptr;
    Bounds design_{};
};

class Label : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption,
                DWORD style = 0);
    // A hidden label just before the control made next, for a control that has no label on
    // the screen: screen readers name a control by the label before it in window order.
    void CreateName(HWND parent, ControlId id, std::string_view name);
};

// A label that reacts to clicks and shows the hand cursor, for a web address.
class LinkLabel : public Label {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption);
    void Command(WORD code) override;
    std::function<void()> OnClick;
};

class Button : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption);
    void Command(WORD code) override;
    // Drawn as the button that Enter presses.
    void SetDefault(bool isDefault);
    // Visible and enabled, as a user could press it.
    bool Pressable() const;
    std::function<void()> OnClick;
};

class CheckBox : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption, bool checked);
    bool Checked() const;
    void SetChecked(bool checked);
    void Command(WORD code) override;
    std::function<void()> OnClick;
};

class RadioButton : public CheckBox {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption, bool checked);
};

class Edit : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view text);
    // It holds a path, which reads left to right in any language.
    bool MirrorsWithLayout() const override { return false; }
    void Command(WORD code) override;
    std::function<void()> OnChange;
};

// A plain container: hides and shows its children together and hands their
// notifications up to the form.
class Panel : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, DWORD style = WS_CLIPCHILDREN);
};

// A container with a titled frame; children take positions inside it.
class GroupBox : public Panel {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, std::string_view caption);
    void ApplyScale(UINT dpi, HFONT font) override;
};

class ListBox : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds, bool multiSelect);
    int Count() const;
    std::string Item(int index) const;
    void Add(std::string_view text);
    void Delete(int index);
    void Clear();
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
};

// A horizontal bar from 0 to its maximum; positions beyond the maximum show it full.
class ProgressBar : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds);
    void SetMax(int maximum);
    int Max() const;
    void SetPosition(int position);
    int Position() const;
};

}  // namespace kolvane
