#pragma once
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/Control_win.h"

namespace kolvane {

// A list view in list style: captions with a small icon each, several entries selectable
// at once, grid lines. An entry's icon is asked for through ImageOf when the entry first
// shows: finding a file's icon is slow, and a long list shows only a few of its entries.
class ListView : public Control {
  public:
    void Create(HWND parent, ControlId id, Bounds bounds);
    int Count() const;
    void Add(std::string_view caption);
    // Entries added meanwhile are laid out and drawn once, when the last batch ends.
    class Batch {
      public:
        explicit Batch(ListView& view);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        ListView& view_;
    };
    void Delete(int index);
    void Clear();
    bool Selected(int index) const;
    // The list stays its owner's: the view never destroys it (the system's list is shared
    // by every window of the process).
    void SetSmallImages(HIMAGELIST images);

    // The index in the small images of the icon of entry `index`.
    std::function<int(int index)> ImageOf;

    LRESULT Notify(const NMHDR& header) override;

  private:
    int batches_ = 0;
};

}  // namespace kolvane
