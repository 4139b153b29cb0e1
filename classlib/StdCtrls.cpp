/*
 * Implements the standard controls and forms built from in-memory dialog templates. A TForm makes
 * a modeless dialog from a resource or from a generated template, then binds each TControl already
 * registered to the child that has its id. FormDialogProc passes each message to Dispatch, which
 * routes commands, colours, cursors, Esc and resizing. Controls own the font, brush and bitmap
 * they make and detach them from the window before deleting them. ShowModal runs its own loop with
 * the thread's other windows disabled, until SetModalResult posts a wake-up.
 */
#include "StdCtrls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "Dialogs.h"

namespace {

// Registers the common control classes that templates may name, the first time a form is made,
// through a static flag.
void InitCommonControlsOnce() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  done = true;
}

// Widens each byte into a little-endian WORD, low byte first with a zero high byte, terminator
// included. An empty text adds two zero bytes.
void AppendWide(std::vector<char>& t, const char* text) {
  for (const char* p = text;; ++p) {
    WORD c = static_cast<unsigned char>(*p);
    t.push_back(static_cast<char>(c & 0xFF));
    t.push_back(static_cast<char>(c >> 8));
    if (!*p) break;
  }
}

// Appends the value's raw bytes in the order the template layout reads them.
template <typename T>
void Append(std::vector<char>& t, T value) {
  const char* p = reinterpret_cast<const char*>(&value);
  t.insert(t.end(), p, p + sizeof value);
}

// The top-level windows of this thread that a modal form disables while it runs.
struct Disabler {
  HWND except;
  std::vector<HWND> disabled;
};

// Skips the modal form, invisible windows and windows already disabled. The re-enabling after the
// modal loop therefore touches only windows this pass disabled.
BOOL CALLBACK DisableOne(HWND wnd, LPARAM lp) {
  auto* d = reinterpret_cast<Disabler*>(lp);
  if (wnd != d->except && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
    EnableWindow(wnd, FALSE);
    d->disabled.push_back(wnd);
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- TControl

TControl::TControl(TForm& form, int id) : form_(&form), id_(id) { form.Register(this); }

// Unregistering first stops Dispatch from finding this control while it is torn down.
TControl::~TControl() {
  form_->Unregister(this);
  const bool alive = handle_ && IsWindow(handle_);
  if (font_) {
    // A live window is told to drop the font before the font is deleted, so it holds no handle to
    // a deleted font.
    if (alive) SendMessageA(handle_, WM_SETFONT, 0, FALSE);
    DeleteObject(font_);
  }
  if (brush_) DeleteObject(brush_);
}

std::string TControl::Caption() const {
  // The buffer holds the length plus the terminator; the string is then cut to what GetWindowText
  // copied.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(handle_)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(handle_, &text[0], static_cast<int>(text.size()))));
  return text;
}

RECT TControl::BoundsRect() const {
  RECT r{};
  GetWindowRect(handle_, &r);
  // Mapping two points turns the screen rectangle into the form's client coordinates.
  MapWindowPoints(HWND_DESKTOP, form_->Handle(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControl::SetFocus() {
  // lParam TRUE makes wParam a window handle. Going through the dialog manager keeps the default
  // button in step with the focus.
  SendMessageA(form_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(handle_), TRUE);
}

void TControl::SetAnchors(unsigned anchors) { form_->SetAnchors(id_, anchors); }

void TControl::Repaint() {
  InvalidateRect(handle_, nullptr, TRUE);
  UpdateWindow(handle_);
}

void TControl::SetColor(COLORREF background) {
  if (brush_) DeleteObject(brush_);
  // CLR_INVALID clears the colour and leaves the control to the dialog's default painting.
  brush_ = background == CLR_INVALID ? nullptr : CreateSolidBrush(background);
  color_ = background;
}

void TControl::SetFontColor(COLORREF color) {
  fontColor_ = color;
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TControl::SetFont(const std::string& name, int points, int style) {
  HDC dc = GetDC(nullptr);
  // A negative height asks for character height: 10 points at 96 pixels per inch is -MulDiv(10,
  // 96, 72), which is -13.
  const int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);
  HFONT font = CreateFontA(height, 0, 0, 0, (style & fsBold) ? FW_BOLD : FW_NORMAL, (style & fsItalic) != 0,
                           (style & fsUnderline) != 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The old font is deleted only after the control has taken the new one.
  if (font_) DeleteObject(font_);
  font_ = font;
}

void TControl::Command(int notifyCode) {
  // BN_CLICKED and STN_CLICKED (a static with SS_NOTIFY) are both 0.
  if (notifyCode == 0 && OnClick) OnClick(this);
}

bool TControl::Paints(HDC dc, LRESULT& brush) const {
  // With neither colour set, the message is left to the dialog.
  if (!brush_ && fontColor_ == CLR_INVALID) return false;
  if (fontColor_ != CLR_INVALID) SetTextColor(dc, fontColor_);
  if (brush_) {
    SetBkColor(dc, color_);
    brush = reinterpret_cast<LRESULT>(brush_);
  } else {
    // A text colour alone draws on a transparent background over the button-face brush.
    SetBkMode(dc, TRANSPARENT);
    brush = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return true;
}

void TControl::CreateChild(const char* windowClass, DWORD style, DWORD exStyle, int left, int top, int width,
                           int height, const std::string& text) {
  // A child window takes its id in the menu parameter. The form's font is applied so that controls
  // made here match those from a template.
  handle_ = CreateWindowExA(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, left, top,
                            width, height, form_->Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), ModuleInstance(), nullptr);
  if (!handle_) throw Exception(std::string("Could not create a control of class ") + windowClass);
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form_->FontHandle()), FALSE);
}

void TLabel::Create(int left, int top, int width, int height, const std::string& caption, bool wordWrap) {
  // A zero width or height is measured from the caption in the form's font. The old font is
  // selected back before the DC is released.
  if (width == 0 || height == 0) {
    HDC dc = GetDC(Form().Handle());
    HGDIOBJ old = SelectObject(dc, Form().FontHandle());
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(Form().Handle(), dc);
    if (width == 0) width = size.cx;
    if (height == 0) height = size.cy;
  }
  CreateChild("STATIC", wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP, 0, left, top, width, height, caption);
}

// ----------------------------------------------------------------- buttons

void TButton::Create(int left, int top, int width, int height, const std::string& caption) {
  // Zero sizes default to 75 by 25.
  CreateChild("BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, left, top, width ? width : 75, height ? height : 25,
              caption);
}

void TButton::SetDefault(bool isDefault) {
  HWND form = Form().Handle();
  if (isDefault) {
    // The old default button loses its heavy frame here, whatever the dialog does about it.
    const LRESULT old = SendMessageA(form, DM_GETDEFID, 0, 0);
    // DC_HASDEFID in the high word means the form has a default button, whose id is in the low
    // word.
    if (HIWORD(old) == DC_HASDEFID && LOWORD(old) != Id())
      SendDlgItemMessageA(form, LOWORD(old), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageA(form, DM_SETDEFID, static_cast<WPARAM>(Id()), 0);
  }
  // Passing false only restyles this button; the form's default id stays.
  SendMessageA(Handle(), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Command(int notifyCode) {
  if (notifyCode != BN_CLICKED) return;
  // The modal result is set before OnClick runs. ShowModal's loop checks it only after the click's
  // message returns.
  if (ModalResult != 0) Form().SetModalResult(ModalResult);
  if (OnClick) OnClick(this);
}

void TCheckBox::Command(int notifyCode) {
  if (notifyCode == BN_CLICKED && OnClick) OnClick(this);
}

// ------------------------------------------------------------------- edits

void TEdit::Create(int left, int top, int width, int height) {
  CreateChild("EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, left, top, width, height, "");
}

void TMemo::GetLines(TStrings& lines) const { lines.SetText(Text()); }

void TMemo::SetLines(const TStrings& lines) { SetText(lines.Text()); }

// --------------------------------------------------------------- list box

int TListBox::Count() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0)); }

std::string TListBox::Item(int index) const {
  LRESULT length = SendMessageA(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // An index out of range raises; otherwise the buffer holds the length plus a terminator.
  if (length == LB_ERR) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  std::string text(static_cast<size_t>(length) + 1, '\0');
  length = SendMessageA(Handle(), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
  // A failed read gives an empty string.
  text.resize(length == LB_ERR ? 0 : static_cast<size_t>(length));
  return text;
}

void TListBox::Add(const std::string& item) {
  SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void TListBox::GetItems(TStrings& items) const {
  items.Clear();
  // The count is read once, before the loop.
  for (int i = 0, n = Count(); i < n; ++i) items.Add(Item(i));
}

void TListBox::SetItems(const TStrings& items) {
  Clear();
  for (const std::string& item : items) Add(item);
}

void TListBox::Command(int notifyCode) {
  if (notifyCode == LBN_SELCHANGE && OnClick) OnClick(this);
}

// ------------------------------------------------------------------ image

TImage::~TImage() {
  if (!bitmap_) return;
  // While its window still exists, the static lets go of the bitmap before the bitmap is deleted.
  if (IsWindow(Handle())) SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, 0);
  DeleteObject(bitmap_);
}

bool TImage::LoadBitmapResource(const char* name) {
  auto* bitmap =
      static_cast<HBITMAP>(LoadImageA(ModuleInstance(), name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!bitmap) return false;
  // The new bitmap is in place before the old one is deleted.
  SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  return true;
}

// ------------------------------------------------------------------- form

INT_PTR CALLBACK FormDialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_INITDIALOG carries the form pointer passed to CreateDialogIndirectParam. It is kept in
  // DWLP_USER for later messages, and TRUE lets the system set the focus.
  if (msg == WM_INITDIALOG) {
    auto* form = reinterpret_cast<TForm*>(lp);
    SetWindowLongPtrA(wnd, DWLP_USER, lp);
    form->handle_ = wnd;
    return TRUE;
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(wnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG, or after the destructor cleared DWLP_USER, get
  // default handling.
  if (!form) return FALSE;
  TMessage m{msg, wp, lp, 0};
  // An exception must not unwind through the system's frames.
  try {
    if (!form->Dispatch(m)) return FALSE;
  } catch (const std::exception& e) {
    Application->ShowException(e);
    // A handler that threw counts as having handled the message.
    return TRUE;
  }
  switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      return static_cast<INT_PTR>(m.Result);  // dialog procedures answer these directly
    // Other answers reach the dialog manager through DWLP_MSGRESULT.
    default: SetWindowLongPtrA(wnd, DWLP_MSGRESULT, m.Result); return TRUE;
  }
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  if (handle_ && IsWindow(handle_)) {
    SetWindowLongPtrA(handle_, DWLP_USER, 0);
    DestroyWindow(handle_);
  }
}

void TForm::CreateParams(TCreateParams& params) {
  if (ParentWindow) {
    // A parent window makes the form a child in place of a pop-up. Otherwise an owning form
    // becomes the owner window.
    params.Style = (params.Style & ~WS_POPUP) | WS_CHILD;
    params.WndParent = ParentWindow;
  } else if (auto* owner = dynamic_cast<TForm*>(Owner())) {
    params.WndParent = owner->Handle();
  }
}

void TForm::CreateFromTemplate(std::vector<char>& t) {
  InitCommonControlsOnce();
  // 0xFF in bytes 2 and 3 marks an extended template, whose extended style and style sit at
  // offsets 8 and 12. A plain template has its style at 0 and its extended style at 4.
  const bool extended =
      t.size() >= 4 && static_cast<unsigned char>(t[2]) == 0xFF && static_cast<unsigned char>(t[3]) == 0xFF;
  const size_t styleAt = extended ? 12 : 0, exStyleAt = extended ? 8 : 4;
  TCreateParams params;
  memcpy(&params.Style, &t[styleAt], sizeof(DWORD));
  memcpy(&params.ExStyle, &t[exStyleAt], sizeof(DWORD));
  // CreateParams may change the styles and the parent; the styles are written back into the
  // template before the window is made.
  CreateParams(params);
  memcpy(&t[styleAt], &params.Style, sizeof(DWORD));
  memcpy(&t[exStyleAt], &params.ExStyle, sizeof(DWORD));
  HWND wnd = CreateDialogIndirectParamA(ModuleInstance(), reinterpret_cast<LPCDLGTEMPLATEA>(t.data()),
                                        params.WndParent, FormDialogProc, reinterpret_cast<LPARAM>(this));
  if (!wnd) throw Exception("Could not create a form window");
  handle_ = wnd;
  for (TControl* control : controls_)
    if (!control->Handle()) control->Bind(GetDlgItem(wnd, control->Id()));
  RECT client{};
  GetClientRect(wnd, &client);
  // The client size as made is the base that ApplyAnchors measures growth from.
  designedClient_ = {client.right, client.bottom};
}

void TForm::CreateFromResource(const char* name, int width, int height) {
  HINSTANCE module = ModuleInstance();
  HRSRC res = FindResourceA(module, name, MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  HGLOBAL data = res ? LoadResource(module, res) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) throw Exception(std::string("Form resource not found: ") + name);
  // The bytes are copied, since CreateFromTemplate rewrites the style words.
  std::vector<char> t(bytes, bytes + SizeofResource(module, res));
  CreateFromTemplate(t);
  // The order runs binding, Loaded, optional size, centring, then OnCreate, so OnCreate sees the
  // final placement.
  Loaded();
  if (width > 0 && height > 0) SetBounds(Left(), Top(), width, height);
  if (Position == poScreenCenter) PlaceAtCentre();
  if (OnCreate) OnCreate(this);
}

void TForm::CreateNew(DWORD style, int width, int height) {
  std::vector<char> t;
  // Builds a DLGTEMPLATE with DS_SETFONT: style, extended style, item count, four zero
  // coordinates, menu, class and caption. The point size and face name that the flag requires
  // follow last.
  Append<DWORD>(t, style | DS_SETFONT);
  Append<DWORD>(t, 0);  // extended style
  Append<WORD>(t, 0);   // no items
  for (int i = 0; i < 4; ++i) Append<short>(t, 0);
  Append<WORD>(t, 0);  // no menu
  Append<WORD>(t, 0);  // the dialog class
  AppendWide(t, "");   // caption
  Append<WORD>(t, 8);
  AppendWide(t, "MS Sans Serif");
  CreateFromTemplate(t);
  SetBounds(Left(), Top(), width, height);
  if (Position == poScreenCenter) PlaceAtCentre();
}

std::string TForm::Caption() const {
  char text[512] = {};
  GetWindowTextA(handle_, text, sizeof text);
  return text;
}

static RECT OuterRect(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  // A child form's rectangle is given in its parent's client coordinates, a top-level form's in
  // screen coordinates.
  if (GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD)
    MapWindowPoints(HWND_DESKTOP, GetParent(wnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int TForm::Left() const { return OuterRect(handle_).left; }
int TForm::Top() const { return OuterRect(handle_).top; }
int TForm::Width() const {
  RECT r = OuterRect(handle_);
  return r.right - r.left;
}
int TForm::Height() const {
  RECT r = OuterRect(handle_);
  return r.bottom - r.top;
}
int TForm::ClientWidth() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.right;
}
int TForm::ClientHeight() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.bottom;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetLeftTop(int left, int top) {
  SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::PlaceAtCentre() {
  // Centres the outer rectangle on the primary screen: a form 400 wide on a screen 1920 wide goes
  // to left 760.
  SetLeftTop((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);
}

void TForm::SetParentWindow(HWND parent) {
  ParentWindow = parent;
  if (!handle_) return;
  const LONG style = GetWindowLongA(handle_, GWL_STYLE);
  // SetParent leaves the child and pop-up styles as they are.
  if (parent) {
    // When attaching, the child style is set before reparenting. When detaching, the parent is
    // dropped before the pop-up style returns.
    SetWindowLongA(handle_, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
    SetParent(handle_, parent);
  } else {
    SetParent(handle_, nullptr);
    SetWindowLongA(handle_, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
  }
}

void TForm::Show() {
  ShowWindow(handle_, SW_SHOW);
  // Raises the form to the top of the Z order without moving or sizing it.
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int TForm::ShowModal() {
  // Like the class library's modal forms, disable the thread's other windows
  // so that nothing reaches the caller while the form runs.
  Disabler d{handle_, {}};
  // Only top-level windows of this thread are enumerated.
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&d));
  modalResult_ = 0;
  inModal_ = true;
  Show();
  // Focus goes to the first tab stop unless a control of the form already has it.
  if (!IsChild(handle_, GetFocus())) {
    HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (first) SetFocus(first);
  }
  MSG msg;
  while (modalResult_ == 0) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessage answers 0 on WM_QUIT and -1 on error. Either one ends the form as mrCancel, and a
    // quit is posted again for the outer loop.
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the host's loop
      modalResult_ = mrCancel;
      break;
    }
    // The form's own dialog navigation takes Tab, Enter and Esc here.
    if (!IsDialogMessageA(handle_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  inModal_ = false;
  // Enable before hiding, so that activation goes back to the caller's window.
  for (HWND wnd : d.disabled) EnableWindow(wnd, TRUE);
  Hide();
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  // The loop waits in GetMessage, which a sent message does not end.
  if (inModal_ && result != 0) PostMessageA(handle_, WM_NULL, 0, 0);
}

void TForm::Close() {
  bool canClose = true;
  // OnCloseQuery can veto the close by clearing canClose.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  // A modal form only ends its loop; ShowModal then hides it.
  if (inModal_) {
    SetModalResult(mrCancel);
    return;
  }
  Hide();
  // Closing the main form ends Application->Run.
  if (Application->MainForm == this) Application->Terminate();
}

void TForm::Unregister(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

// A linear search in which the first control registered with the id wins.
TControl* TForm::FindControl(int id) const {
  for (TControl* c : controls_)
    if (c->Id() == id) return c;
  return nullptr;
}

TControl* TForm::FindControl(HWND wnd) const {
  for (TControl* c : controls_)
    if (c->Handle() == wnd) return c;
  return nullptr;
}

void TForm::SetAnchors(int id, unsigned anchors) {
  HWND child = GetDlgItem(handle_, id);
  // An id with no child on the form is ignored.
  if (!child) return;
  auto it = anchored_.find(id);
  // Anchoring again only changes the anchors and keeps the first rectangle. The new anchors take
  // effect at the next WM_SIZE.
  if (it != anchored_.end()) {
    it->second.anchors = anchors;
    return;
  }
  // A control that was not anchored has not moved: where it is now is where
  // it was made.
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, handle_, reinterpret_cast<POINT*>(&r), 2);
  anchored_[id] = {anchors, r};
  ApplyAnchors();
}

void TForm::ApplyAnchors() {
  // Growth is measured from the designed client size. Made 400 wide and now 500, dx is 100.
  // akRight alone moves a control 100 to the right, akLeft|akRight widens it by 100, and without
  // akRight it stays.
  const int dx = ClientWidth() - designedClient_.cx, dy = ClientHeight() - designedClient_.cy;
  for (const auto& [id, a] : anchored_) {
    RECT r = a.designed;
    if (a.anchors & akRight) {
      if (!(a.anchors & akLeft)) r.left += dx;
      r.right += dx;
    }
    if (a.anchors & akBottom) {
      if (!(a.anchors & akTop)) r.top += dy;
      r.bottom += dy;
    }
    SetWindowPos(GetDlgItem(handle_, id), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!anchored_.empty()) InvalidateRect(handle_, nullptr, TRUE);
}

bool TForm::WndProc(TMessage&) { return false; }

bool TForm::Dispatch(TMessage& m) {
  // A subclass's WndProc sees every message first and may take it.
  if (WndProc(m)) return true;
  switch (m.Msg) {
    case WM_COMMAND: {
      const int id = LOWORD(m.WParam);
      if (TControl* c = FindControl(id)) {
        c->Command(HIWORD(m.WParam));
        return true;
      }
      // Esc arrives as IDCANCEL; any other id with no control is left to the dialog.
      if (id != IDCANCEL) return false;
      // Esc on a form without a button of that id.
      for (TControl* c : controls_) {
        auto* button = dynamic_cast<TButton*>(c);
        // The first button marked Cancel takes Esc. If that button is hidden or disabled, Esc is
        // swallowed without a click.
        if (!button || !button->Cancel) continue;
        if (button->Visible() && button->Enabled()) button->Command(BN_CLICKED);
        return true;
      }
      // Without a Cancel button, Esc ends a modal form as mrCancel.
      if (inModal_) {
        SetModalResult(mrCancel);
        return true;
      }
      return false;
    }
    case WM_CLOSE: Close(); return true;
    // Anchors are applied again, and false still lets the dialog do its own sizing.
    case WM_SIZE: ApplyAnchors(); return false;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
      TControl* c = FindControl(reinterpret_cast<HWND>(m.LParam));
      // Only controls with their own colours answer; the rest keep the dialog's painting.
      return c && c->Paints(reinterpret_cast<HDC>(m.WParam), m.Result);
    }
    case WM_SETCURSOR: {
      // For WM_SETCURSOR, wParam is the window under the cursor.
      TControl* c = FindControl(reinterpret_cast<HWND>(m.WParam));
      if (!c || !c->WantsHandCursor()) return false;
      SetCursor(LoadCursor(nullptr, IDC_HAND));
      m.Result = TRUE;
      return true;
    }
    default: return false;
  }
}
