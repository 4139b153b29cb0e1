// The common controls: page control, list view, up-down and progress bar,
// thin wrappers over comctl32's windows. Win32.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <string>
#include <vector>

#include "StdCtrls.h"

class TPageControl;

// A page of a page control: not a window of its own but the form's controls
// whose ids lie in a range, shown while it is the active page.
class TTabSheet : public TObject {
 public:
  TTabSheet(TPageControl& pages, int firstId, int lastId);
  int PageIndex() const { return index_; }
  bool Holds(int id) const { return id >= firstId_ && id <= lastId_; }
  // Runs each time the page becomes the active page, once its controls show.
  TNotifyEvent OnShow;

 private:
  int index_;
  int firstId_;
  int lastId_;
};

// Pages without visible tabs; the control itself is the frame around them.
class TPageControl : public TControl {
 public:
  using TControl::TControl;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Page(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return active_; }
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  // Shows the page's controls and hides those of every other page; a page
  // that was not the active one runs its OnShow.
  void SetActivePage(TTabSheet* page);
  int Add(TTabSheet* page);

 private:
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

// A list view in report style: rows of a caption and sub-items.
class TListView : public TControl {
 public:
  using TControl::TControl;
  void AddColumn(const std::string& caption, int width);
  void SetExtendedStyle(DWORD style) { SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, style, style); }
  int Count() const { return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)); }
  // Appends a row; answers its index.
  int AddItem(const std::string& caption);
  void SetSubItem(int index, int subItem, const std::string& text);  // subItem from 0
  std::string Caption(int index) const { return ItemText(index, 0); }
  std::string SubItem(int index, int subItem) const { return ItemText(index, subItem + 1); }
  void Delete(int index) { SendMessageA(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }
  void Clear() { SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0); }
  // The first selected row, -1 when none is.
  int Selected() const;

 private:
  std::string ItemText(int index, int column) const;
  int columns_ = 0;
};

// An up-down control attached to its buddy edit, which shows the position.
class TUpDown : public TControl {
 public:
  using TControl::TControl;
  void SetRange(int min, int max);
  // The number the buddy shows when it is one inside the range, else the
  // last valid position.
  int Position() const;
  // Kept inside the range.
  void SetPosition(int position);

 private:
  int min_ = 0;
  int max_ = 100;
};

class TProgressBar : public TControl {
 public:
  using TControl::TControl;
  // Smooth: one bar instead of segments.
  void Create(int left, int top, int width, int height, bool smooth);
  void SetRange(int min, int max) { SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min), max); }
  int Position() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)); }
  // The bar keeps a position outside its range at the nearest end.
  void SetPosition(int position) { SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position), 0); }
};
