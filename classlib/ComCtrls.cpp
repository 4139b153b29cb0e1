/*
 * Wraps common-control windows that belong to a form. A TPageControl keeps its TTabSheets in the
 * order they were made. SetActivePage walks the form's child windows and shows or hides each one
 * by whether its id lies in a sheet's range, then runs OnShow. TListView, TUpDown and TProgressBar
 * turn calls into the controls' messages. TUpDown keeps its own copy of the range so that
 * SetPosition can clamp before it sends.
 */
#include "ComCtrls.h"

#include <commctrl.h>

#include <algorithm>

// Registering in the initializer makes the page index the sheet's place in the control's list: the
// third sheet made gets 2.
TTabSheet::TTabSheet(TPageControl& pages, int firstId, int lastId)
    : index_(pages.Add(this)), firstId_(firstId), lastId_(lastId) {}

int TPageControl::Add(TTabSheet* page) {
  pages_.push_back(page);
  return static_cast<int>(pages_.size()) - 1;
}

namespace {
struct PageSwitch {
  HWND form;
  const std::vector<TTabSheet*>* pages;
  const TTabSheet* active;
};

BOOL CALLBACK ShowForPage(HWND child, LPARAM lp) {
  auto* s = reinterpret_cast<PageSwitch*>(lp);
  if (GetParent(child) != s->form) return TRUE;  // parts of a control, such as a list view's header
  // A control whose id lies in no sheet's range is left as it is; SW_SHOWNA shows a control
  // without taking activation from the form.
  const int id = GetDlgCtrlID(child);
  for (const TTabSheet* page : *s->pages)
    if (page->Holds(id)) ShowWindow(child, page == s->active ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}
}  // namespace

void TPageControl::SetActivePage(TTabSheet* page) {
  // A page that was never added to this control is ignored, and the active page stays.
  if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
  const bool changed = page != active_;
  active_ = page;
  PageSwitch s{Form().Handle(), &pages_, page};
  EnumChildWindows(Form().Handle(), ShowForPage, reinterpret_cast<LPARAM>(&s));
  // Choosing the active page again applies visibility again but runs no OnShow.
  if (changed && page->OnShow) page->OnShow(page);
}

void TListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = const_cast<char*>(caption.c_str());
  col.cx = width;
  col.iSubItem = columns_;
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(columns_), reinterpret_cast<LPARAM>(&col));
  ++columns_;
}

int TListView::AddItem(const std::string& caption) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  // Inserting at the current count appends the row; the control answers the new row's index, or -1
  // when it fails.
  item.iItem = Count();
  item.pszText = const_cast<char*>(caption.c_str());
  return static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void TListView::SetSubItem(int index, int subItem, const std::string& text) {
  LVITEMA item{};
  // Column 0 holds the caption, so sub-item 0 is column 1.
  item.iSubItem = subItem + 1;
  item.pszText = const_cast<char*>(text.c_str());
  SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

std::string TListView::ItemText(int index, int column) const {
  // The control answers how much it copied, not how long the text is: grow
  // the buffer until the text fits with room to spare.
  for (size_t size = 256;; size *= 2) {
    std::string text(size, '\0');
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = &text[0];
    item.cchTextMax = static_cast<int>(size);
    auto n = static_cast<size_t>(SendMessageA(Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                                              reinterpret_cast<LPARAM>(&item)));
    // A copy that fills the buffer may have been cut short. With size 256, 255 characters copied
    // gives 256 < 256, which is false, so the loop tries again with 512.
    if (n + 1 < size) {
      text.resize(n);
      return text;
    }
  }
}

int TListView::Selected() const {
  // Searching from -1 starts at the first row.
  return static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min), max);
}

int TUpDown::Position() const {
  BOOL failed = FALSE;
  return static_cast<int>(SendMessageA(Handle(), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
}

void TUpDown::SetPosition(int position) {
  // With the default range 0 to 100, a position of 150 sends 100.
  SendMessageA(Handle(), UDM_SETPOS32, 0, std::clamp(position, min_, max_));
}

void TProgressBar::Create(int left, int top, int width, int height, bool smooth) {
  CreateChild(PROGRESS_CLASSA, smooth ? PBS_SMOOTH : 0, 0, left, top, width, height, "");
}
