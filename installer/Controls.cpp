/*
 * Wraps a dialog template and its items in objects. A TForm creates the modeless dialog and routes
 * its messages to registered controls and timers. Each TControl finds its item by id and registers
 * in the form's map keyed by window handle, so clicks and colour requests reach the right object;
 * timers register by id the same way. A page control shows a page's controls only while that page
 * is active, combined with each control's own flag. RunForm pumps messages until Close succeeds,
 * and controls and timers call back into their form when destroyed, so the form must outlive them.
 */
#include "Controls.h"

#include <commctrl.h>

#include <algorithm>

#include "Forms.h"

// ---- TControl

TControl::TControl(TForm& form, int id) : form_(&form), handle_(GetDlgItem(form.Handle(), id)), id_(id) {
  // GetDlgItem gives null for an id missing from the template, so every registered control is
  // backed by a window.
  if (!handle_) throw Exception("The form has no control " + std::to_string(id));
  // Starts from the template's style, so a control hidden in the resource stays hidden when its
  // page is shown.
  visible_ = (GetWindowLongA(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
  form.AddControl(this);
}

TControl::~TControl() {
  // Removes the map entry so the form never dispatches a message to a destroyed object.
  form_->RemoveControl(this);
  if (brush_) DeleteObject(brush_);
}

void TControl::SetVisible(bool visible) {
  // A control shows only when both flags are set: SetVisible(true) on a control of an inactive
  // page keeps it hidden until that page becomes active.
  visible_ = visible;
  ShowForPage(pageShown_);
}

void TControl::ShowForPage(bool pageShown) {
  pageShown_ = pageShown;
  ShowWindow(handle_, visible_ && pageShown_ ? SW_SHOWNA : SW_HIDE);
}

std::string TControl::Caption() const {
  int n = GetWindowTextLengthA(handle_);
  // The buffer holds n characters plus the terminator; the string is then cut to the count
  // actually copied, and a count of zero or below gives an empty string.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(handle_, &text[0], n + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

void TControl::SetCaption(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }

void TControl::SetColors(COLORREF font, COLORREF background) {
  font_ = font;
  background_ = background;
  if (brush_) DeleteObject(brush_);
  // CLR_INVALID as background leaves no brush, and the colour handler then keeps the system
  // background; invalidating repaints with the new colours at once.
  brush_ = background == CLR_INVALID ? nullptr : CreateSolidBrush(background);
  InvalidateRect(handle_, nullptr, TRUE);
}

// ---- TMemo

void TMemo::TLines::Clear() {
  lines_.Clear();
  memo_.SetCaption("");
}

void TMemo::TLines::Add(const std::string& line) {
  lines_.Add(line);
  std::string text;
  // Each Add rebuilds the whole caption from the stored lines joined by CR LF, so lines "a" and
  // "b" give "a\r\nb".
  for (int i = 0; i < lines_.Count(); ++i) text += (i ? "\r\n" : "") + lines_[i];
  memo_.SetCaption(text);
}

// ---- TImage

bool TImage::LoadBitmapResource(const char* name) {
  HBITMAP loaded =
      static_cast<HBITMAP>(LoadImageA(ModuleInstance(), name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!loaded) return false;
  HBITMAP old = reinterpret_cast<HBITMAP>(
      SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(loaded)));
  if (old && old != loaded) DeleteObject(old);
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = loaded;
  return true;
}

TImage::~TImage() {
  // Detaches the bitmap from the static before deleting it, so the control never holds a deleted
  // handle.
  SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, 0);
  if (bitmap_) DeleteObject(bitmap_);
}

// ---- TPageControl

TPageControl::TPageControl(TForm& form, int id) : TControl(form, id) {
  // A themed tab control paints its body in another colour than the
  // dialog's, which the page's controls sit on; the classic one does not.
  // Loaded by name: systems before XP have no themes.
  if (HMODULE themes = LoadLibraryA("uxtheme.dll")) {
    using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // A theme name of a single blank turns visual styles off for this control only.
    if (auto set =
            reinterpret_cast<SetTheme>(reinterpret_cast<void*>(GetProcAddress(themes, "SetWindowTheme"))))
      set(Handle(), L" ", L" ");
  }
}

void TPageControl::AddPage(TTabSheet* page) {
  pages_.push_back(page);
  // Controls of a page added before it becomes active start hidden.
  for (TControl* c : page->Controls()) c->ShowForPage(page == active_);
}

int TPageControl::ActivePageIndex() const {
  auto it = std::find(pages_.begin(), pages_.end(), active_);
  // Gives -1 when no page is active or the active page was never added.
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // Hides the old page's controls before showing the new one; a null page hides everything, and
  // OnShow runs only after the controls are visible.
  if (page == active_) return;
  if (active_)
    for (TControl* c : active_->Controls()) c->ShowForPage(false);
  active_ = page;
  if (!page) return;
  for (TControl* c : page->Controls()) c->ShowForPage(true);
  if (page->OnShow) page->OnShow(page);
}

// ---- TTimer

TTimer::TTimer(TForm& form) : form_(form), id_(form.NextTimerId()) { form.AddTimer(this); }

TTimer::~TTimer() {
  SetEnabled(false);
  form_.RemoveTimer(this);
}

// A WM_TIMER already queued when the timer stops is dropped by the form,
// which fires only enabled timers.
void TTimer::SetEnabled(bool enabled) {
  // Repeated calls are ignored, so a new Interval takes effect only after the timer is disabled
  // and enabled again.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled)
    SetTimer(form_.Handle(), id_, Interval, nullptr);
  else
    KillTimer(form_.Handle(), id_);
}

// ---- TForm

TForm::TForm(const char* templateName) {
  static bool classesReady = false;
  if (!classesReady) {
    // The flag stays false if registration fails, so the next form tries again.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_TAB_CLASSES};
    classesReady = InitCommonControlsEx(&classes) != 0;
  }
  // The form pointer travels as the init parameter; DialogProc stores it at WM_INITDIALOG.
  handle_ =
      CreateDialogParamA(ModuleInstance(), templateName, nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
  if (!handle_) throw Exception(std::string("Could not create the form ") + templateName);
}

TForm::~TForm() {
  for (auto& t : timers_) KillTimer(handle_, t.first);
  // Clears the stored pointer first, so messages sent during DestroyWindow find no form.
  SetWindowLongPtrA(handle_, DWLP_USER, 0);
  DestroyWindow(handle_);
}

std::string TForm::Caption() const {
  // Captions beyond 511 characters are cut.
  char text[512] = {};
  GetWindowTextA(handle_, text, sizeof text);
  return text;
}

void TForm::SetCaption(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }

void TForm::Show() {
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  UpdateWindow(handle_);
}

void TForm::Close() {
  // A second Close does nothing; OnCloseQuery may veto by clearing canClose, leaving the form open
  // and shown.
  if (closed_) return;
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  closed_ = true;
  ShowWindow(handle_, SW_HIDE);
  // Wakes the loop in RunForm, which may be waiting in GetMessage.
  PostMessageA(handle_, WM_NULL, 0, 0);
}

void TForm::AddControl(TControl* control) { controls_[control->Handle()] = control; }
void TForm::RemoveControl(TControl* control) { controls_.erase(control->Handle()); }
void TForm::AddTimer(TTimer* timer) { timers_[timer->Id()] = timer; }
void TForm::RemoveTimer(TTimer* timer) { timers_.erase(timer->Id()); }

INT_PTR CALLBACK TForm::DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(wnd, DWLP_USER, lp);
    return FALSE;  // the form sets the focus itself
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(wnd, DWLP_USER));
  // Messages before WM_INITDIALOG or after destruction fall to the dialog manager's default
  // handling.
  if (!form) return FALSE;
  // An exception must not unwind through the system's frames: it is shown
  // here and the loop goes on, as the application object would do.
  try {
    bool handled = false;
    INT_PTR result = form->HandleMessage(msg, wp, lp, handled);
    if (handled) return result;
  } catch (const std::exception& e) {
    ShowException(e);
    return TRUE;
  }
  return FALSE;
}

INT_PTR TForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
  switch (msg) {
    case WM_COMMAND: {
      // Enter and Escape (IDOK, IDCANCEL without a control) do nothing.
      auto it = controls_.find(reinterpret_cast<HWND>(lp));
      // Only clicks from registered buttons with a handler are handled; everything else gets
      // default processing.
      if (HIWORD(wp) != BN_CLICKED || it == controls_.end()) return 0;
      auto* button = dynamic_cast<TButton*>(it->second);
      if (!button || !button->OnClick) return 0;
      handled = true;
      button->OnClick(button);
      return TRUE;
    }
    case WM_TIMER: {
      auto it = timers_.find(wp);
      // Checked here because a WM_TIMER may still arrive after the form closed or the timer
      // stopped.
      if (!closed_ && it != timers_.end() && it->second->Enabled() && it->second->OnTimer) {
        handled = true;
        it->second->OnTimer(it->second);
      }
      return 0;
    }
    case WM_CLOSE:
      handled = true;
      // Routed through Close so the close query can cancel it; handled is set either way.
      Close();
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      auto it = controls_.find(reinterpret_cast<HWND>(lp));
      if (it == controls_.end()) return 0;
      TControl* c = it->second;
      HDC dc = reinterpret_cast<HDC>(wp);
      if (c->FontColor() != CLR_INVALID) SetTextColor(dc, c->FontColor());
      if (!c->BackgroundBrush()) {
        // Returning 0 unhandled lets the system pick both colours.
        if (c->FontColor() == CLR_INVALID) return 0;
        // Only the text colour changes: keep the dialog's own background.
        SetBkColor(dc, GetSysColor(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
        handled = true;
        return reinterpret_cast<INT_PTR>(
            GetSysColorBrush(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
      }
      // With a brush, the control's chosen colour fills both the text background and the area; the
      // brush stays owned by the control.
      SetBkColor(dc, c->BackgroundColor());
      handled = true;
      return reinterpret_cast<INT_PTR>(c->BackgroundBrush());
    }
    default: return 0;
  }
}

void ShowException(const std::exception& e) {
  std::string text = e.what();
  // Adds a full stop only when missing, so "Disk full" becomes "Disk full.".
  if (!text.empty() && text.back() != '.') text += '.';
  std::string title = Application->Title;
  MessageBoxA(GetActiveWindow(), text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void RunForm(TForm& form) {
  MSG msg;
  // Ends when the form closes or GetMessage returns 0 for WM_QUIT or -1 on error; IsDialogMessage
  // gives the form keyboard navigation.
  while (!form.Closed() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(form.Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
