/*
 * Wraps a common-controls list view in list style. Add puts each caption last with its icon left
 * to a callback, and Notify answers the control's LVN_GETDISPINFOW request through ImageOf,
 * telling the control to store the index it gets. Batch objects nest through the view's batches_
 * counter: the first switches redraw off, and the last to end switches it back on and repaints the
 * whole view.
 */
#include "ui/ListView_win.h"

#include "package/WideText_win.h"

namespace kolvane {

void ListView::Create(HWND parent, ControlId id, Bounds bounds) {
    CreateHandle(parent, id, bounds, WC_LISTVIEWW, "",
                 WS_TABSTOP | LVS_LIST | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(Handle(), LVS_EX_GRIDLINES);
}

int ListView::Count() const {
    return ListView_GetItemCount(Handle());
}

void ListView::Add(std::string_view caption) {
    std::wstring text = Wide(caption);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // Inserting at the current count makes every entry last, so entries stay in the order Add was
    // called.
    item.iItem = Count();
    item.pszText = text.data();
    item.iImage = I_IMAGECALLBACK;
    SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

ListView::Batch::Batch(ListView& view) : view_(view) {
    // Only the outermost batch switches redraw off; nested ones just raise the count.
    if (view_.batches_++ == 0) SendMessageW(view_.Handle(), WM_SETREDRAW, FALSE, 0);
}

ListView::Batch::~Batch() {
    // Any batch but the last only lowers the count, so redraw resumes once, after every batch has
    // ended.
    if (--view_.batches_ > 0) return;
    SendMessageW(view_.Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(view_.Handle(), nullptr, TRUE);
}

LRESULT ListView::Notify(const NMHDR& header) {
    if (header.code != LVN_GETDISPINFOW) return 0;
    // The header is the first member of NMLVDISPINFOW, so the request's full structure lies at its
    // address and its item can be filled in place.
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
    if ((item.mask & LVIF_IMAGE) && ImageOf) {
        item.iImage = ImageOf(item.iItem);
        item.mask |= LVIF_DI_SETITEM;  // kept: not asked again
    }
    return 0;
}

void ListView::Delete(int index) {
    ListView_DeleteItem(Handle(), index);
}

void ListView::Clear() {
    ListView_DeleteAllItems(Handle());
}

bool ListView::Selected(int index) const {
    return ListView_GetItemState(Handle(), index, LVIS_SELECTED) & LVIS_SELECTED;
}

void ListView::SetSmallImages(HIMAGELIST images) {
    ListView_SetImageList(Handle(), images, LVSIL_SMALL);
}

}  // namespace kolvane
