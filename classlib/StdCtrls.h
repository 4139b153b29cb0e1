// Forms and the standard controls: a TForm is a real dialog window, made
// from a template of the module's resources or empty for controls built in
// code; each control keeps its HWND and is a few lines over the Win32 call
// it stands for. Win32.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes.h"
#include "Forms.h"

class TForm;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Which sides of the form's client area a control keeps its distance to
// when the form is resized.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
const unsigned akAll = akLeft | akTop | akRight | akBottom;

enum TFormPosition { poDesigned, poScreenCenter };

// What the window is created with; a form may change it in CreateParams.
struct TCreateParams {
  DWORD Style = 0;
  DWORD ExStyle = 0;
  HWND WndParent = nullptr;  // the parent of a child window, else the owner
};

class TControl : public TObject {
 public:
  // A control of the form with this dialog id: bound to the template's item
  // when the form is made from a resource, or made later by Create.
  TControl(TForm& form, int id);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  TForm& Form() const { return *form_; }

  std::string Caption() const;
  void SetCaption(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }
  bool Enabled() const { return IsWindowEnabled(handle_) != 0; }
  void SetEnabled(bool enabled) { EnableWindow(handle_, enabled); }
  bool Visible() const { return IsWindowVisible(handle_) != 0; }
  void SetVisible(bool visible) { ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE); }
  // Through the dialog, which also gives the default button its frame back
  // when the focus leaves a push button, and selects an edit's text.
  void SetFocus();
  // Position in the form's client area.
  RECT BoundsRect() const;
  void SetBounds(int left, int top, int width, int height);
  void SetAnchors(unsigned anchors);
  // Paints now, without waiting for the message loop.
  void Repaint();

  // Colours used when the control paints; CLR_INVALID keeps the system's.
  void SetColor(COLORREF background);
  void SetFontColor(COLORREF color);
  // A font of the control's own; style is a sum of the TFontStyle values.
  enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
  void SetFont(const std::string& name, int points, int style = 0);
  void SetHandPointCursor(bool hand) { handCursor_ = hand; }

  TNotifyEvent OnClick;
  int Tag = 0;

  // The form passes on the control's notifications and colour requests.
  virtual void Command(int notifyCode);
  bool Paints(HDC dc, LRESULT& brush) const;
  bool WantsHandCursor() const { return handCursor_; }
  void Bind(HWND handle) { handle_ = handle; }

 protected:
  // A child window of the form built in code, with the form's font.
  void CreateChild(const char* windowClass, DWORD style, DWORD exStyle, int left, int top, int width,
                   int height, const std::string& text);

 private:
  TForm* form_;
  int id_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;
  COLORREF color_ = CLR_INVALID;
  COLORREF fontColor_ = CLR_INVALID;
  bool handCursor_ = false;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  // Width or height 0: as large as the caption needs.
  void Create(int left, int top, int width, int height, const std::string& caption, bool wordWrap = false);
};

// A frame or a plain area that other controls lie on (a static control).
using TPanel = TControl;
using TGroupBox = TControl;
using TBevel = TControl;

class TButton : public TControl {
 public:
  using TControl::TControl;
  // Width and height 0: the usual 75 x 25.
  void Create(int left, int top, int width, int height, const std::string& caption);
  // The button that Enter presses.
  void SetDefault(bool isDefault);
  // The button that Esc presses while it shows and is enabled, on a form
  // without a button of the id IDCANCEL.
  bool Cancel = false;
  // A button with a modal result closes a modal form with it when clicked.
  int ModalResult = 0;
  void Command(int notifyCode) override;
};

class TCheckBox : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool checked) {
    SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void Command(int notifyCode) override;
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  void Create(int left, int top, int width, int height = 21);
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  // What the user may type (0: the system's limit).
  void SetMaxLength(int length) { SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(length), 0); }
};

// A multi-line edit; its lines are the text's lines (hard line breaks only,
// whatever the word wrap shows).
class TMemo : public TEdit {
 public:
  using TEdit::TEdit;
  void GetLines(TStrings& lines) const;
  void SetLines(const TStrings& lines);
};

class TListBox : public TControl {
 public:
  using TControl::TControl;
  int Count() const;
  std::string Item(int index) const;
  void Add(const std::string& item);
  void Delete(int index) { SendMessageA(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0); }
  void Clear() { SendMessageA(Handle(), LB_RESETCONTENT, 0, 0); }
  void GetItems(TStrings& items) const;
  void SetItems(const TStrings& items);
  // -1: none selected.
  int ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)); }
  void SetItemIndex(int index) { SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  void Command(int notifyCode) override;  // a change of selection is a click
};

// A drop-down list.
class TComboBox : public TControl {
 public:
  using TControl::TControl;
  void Add(const std::string& item) {
    SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  int Count() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }
  // -1: none selected; an index outside the list selects nothing.
  int ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }
  void SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
};

// A static picture control holding a bitmap.
class TImage : public TControl {
 public:
  using TControl::TControl;
  ~TImage() override;
  bool HasPicture() const { return SendMessageA(Handle(), STM_GETIMAGE, IMAGE_BITMAP, 0) != 0; }
  // A bitmap resource of the module; false when there is none of that name.
  bool LoadBitmapResource(const char* name);

 private:
  HBITMAP bitmap_ = nullptr;
};

// A real window made from a dialog template. ShowModal runs it until a
// modal result is set (1 OK, 2 Cancel); the close box and Esc give 2.
// Closing (Close, the close box) asks OnCloseQuery first; a modeless form
// is then hidden, and closing the application's main form ends its loop.
// An exception raised by a handler is shown by the application.
class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  HWND Handle() const { return handle_; }
  // A form with a parent window is created as a child window of it.
  HWND ParentWindow = nullptr;
  // Moves an existing window into the parent's client area (a child window
  // again) or, with none, out of it (a pop-up), keeping the numbers of its
  // position.
  void SetParentWindow(HWND parent);
  TFormPosition Position = poDesigned;

  std::string Caption() const;
  void SetCaption(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }
  // Outer size and place, in screen pixels (in the parent's client area
  // for a child window).
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetBounds(int left, int top, int width, int height);
  void SetLeftTop(int left, int top);

  bool Visible() const { return IsWindowVisible(handle_) != 0; }
  void Show();
  void Hide() { ShowWindow(handle_, SW_HIDE); }

  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);
  void Close();

  TNotifyEvent OnCreate;
  TCloseQueryEvent OnCloseQuery;

  // Bookkeeping of the controls, used by TControl.
  void Register(TControl* control) { controls_.push_back(control); }
  void Unregister(TControl* control);
  void SetAnchors(int id, unsigned anchors);
  HFONT FontHandle() const { return reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)); }

 protected:
  // Makes the window from the module's dialog template of this name, binds
  // the controls to its items, gives it the outer size (when not 0) and the
  // position, and runs OnCreate. Raises Exception when the template is
  // missing.
  void CreateFromResource(const char* name, int width = 0, int height = 0);
  // Makes an empty window of the given outer size ("MS Sans Serif" 8 point)
  // for controls built in code.
  void CreateNew(DWORD style, int width, int height);
  // The template's styles come in; a form changes them before creation.
  virtual void CreateParams(TCreateParams& params);
  // After the template's window is made and its controls bound, before
  // OnCreate: for what a template cannot hold (list items, ranges, anchors).
  virtual void Loaded() {}
  // Messages the form answers itself (true: handled, Result holds the answer).
  virtual bool WndProc(TMessage& message);

 private:
  friend INT_PTR CALLBACK FormDialogProc(HWND, UINT, WPARAM, LPARAM);
  void CreateFromTemplate(std::vector<char>& dialogTemplate);
  bool Dispatch(TMessage& message);
  TControl* FindControl(int id) const;
  TControl* FindControl(HWND handle) const;
  void ApplyAnchors();
  void PlaceAtCentre();

  HWND handle_ = nullptr;
  int modalResult_ = 0;
  bool inModal_ = false;
  std::vector<TControl*> controls_;
  struct Anchored {
    unsigned anchors;
    RECT designed;  // in the client area the window was made with
  };
  std::map<int, Anchored> anchored_;
  SIZE designedClient_{0, 0};
};
