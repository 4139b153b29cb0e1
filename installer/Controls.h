// The setup program's form and controls: a modeless dialog made from a
// template of the program's resources, and thin wrappers that keep each
// control's HWND and the Win32 call it stands for in sight. Win32.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes.h"

class TForm;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// One control of the form's template, found by its id.
class TControl : public TObject {
 public:
  TControl(TForm& form, int id);
  HWND Handle() const { return handle_; }
  int Id() const { return id_; }

  int Tag = 0;

  bool Enabled() const { return IsWindowEnabled(handle_) != 0; }
  void SetEnabled(bool enabled) { EnableWindow(handle_, enabled); }
  // The control's own visibility; a control on a page that is not shown
  // stays hidden until its page is.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  void SetFocus() { ::SetFocus(handle_); }

  // Colours the form applies when the control paints (WM_CTLCOLOR*);
  // CLR_INVALID keeps the system's.
  void SetColors(COLORREF font, COLORREF background);
  COLORREF FontColor() const { return font_; }
  COLORREF BackgroundColor() const { return background_; }
  HBRUSH BackgroundBrush() const { return brush_; }
  ~TControl() override;

  // Shows or hides the window as its own and its page's visibility say.
  void ShowForPage(bool pageShown);

 private:
  TForm* form_;
  HWND handle_;
  int id_;
  bool visible_ = true;
  bool pageShown_ = true;
  COLORREF font_ = CLR_INVALID;
  COLORREF background_ = CLR_INVALID;
  HBRUSH brush_ = nullptr;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
  TNotifyEvent OnClick;
};

class TCheckBox : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool checked) {
    SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
};

using TLabel = TControl;
using TPanel = TControl;
using TGroupBox = TControl;

// A multi-line edit whose lines are set one at a time.
class TMemo : public TControl {
 public:
  using TControl::TControl;
  class TLines {
   public:
    explicit TLines(TMemo& memo) : memo_(memo) {}
    void Clear();
    void Add(const std::string& line);
    const TStringList& Strings() const { return lines_; }

   private:
    TMemo& memo_;
    TStringList lines_;
  };
  TLines Lines{*this};
};

// A picture control (a bitmap static).
class TImage : public TControl {
 public:
  using TControl::TControl;
  // Loads a bitmap resource of the program; false when it has none of that name.
  bool LoadBitmapResource(const char* name);
  ~TImage() override;

 private:
  HBITMAP bitmap_ = nullptr;
};

// One page of a page control: not a window of its own but the set of
// controls shown while it is the active page.
class TTabSheet : public TObject {
 public:
  explicit TTabSheet(std::vector<TControl*> controls) : controls_(std::move(controls)) {}
  TNotifyEvent OnShow;
  const std::vector<TControl*>& Controls() const { return controls_; }

 private:
  std::vector<TControl*> controls_;
};

// A tab control without tabs: its frame surrounds the active page.
class TPageControl : public TControl {
 public:
  TPageControl(TForm& form, int id);
  void AddPage(TTabSheet* page);
  TTabSheet* ActivePage() const { return active_; }
  int ActivePageIndex() const;
  // Hides the old page's controls, shows the new one's and runs its OnShow.
  void SetActivePage(TTabSheet* page);

 private:
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

// A timer of the form's window; it fires while the message loop runs.
class TTimer : public TObject {
 public:
  explicit TTimer(TForm& form);
  ~TTimer() override;
  unsigned Interval = 1000;
  int Tag = 0;
  TNotifyEvent OnTimer;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  UINT_PTR Id() const { return id_; }

 private:
  TForm& form_;
  UINT_PTR id_;
  bool enabled_ = false;
};

// A modeless dialog from a template of the program's resources. Closing it
// asks OnCloseQuery, then hides it and marks it closed; the message loop
// that runs it ends on Closed().
class TForm : public TObject {
 public:
  explicit TForm(const char* templateName);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return handle_; }
  std::string Caption() const;
  void SetCaption(const std::string& text);
  void Show();
  void Close();
  bool Closed() const { return closed_; }

  TCloseQueryEvent OnCloseQuery;

  // Used by the controls and timers to register themselves.
  void AddControl(TControl* control);
  void RemoveControl(TControl* control);
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  UINT_PTR NextTimerId() { return nextTimerId_++; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled);

  HWND handle_ = nullptr;
  bool closed_ = false;
  std::map<HWND, TControl*> controls_;
  std::map<UINT_PTR, TTimer*> timers_;
  UINT_PTR nextTimerId_ = 1;
};

// The application's standard box for an exception that reached the loop.
void ShowException(const std::exception& e);

// Runs the form's message loop until the form is closed.
void RunForm(TForm& form);
