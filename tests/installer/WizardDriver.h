// Runs a copy of the real Installer.exe in its own process and works its
// window from outside, the way a user would: clicks posted to the controls
// by id, texts read and typed through window messages, message boxes
// answered by their buttons.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InstallerTestSupport.h"

// The plug-in as the build made it: what an installation copies.
std::string ReadPlugin();

class WizardProcess {
 public:
  // Starts the program and waits for its window; fails the test otherwise.
  explicit WizardProcess(const std::string& program);
  // Takes over a wizard that something else started, by its window.
  explicit WizardProcess(HWND form);
  ~WizardProcess();  // a wizard still running is ended
  WizardProcess(const WizardProcess&) = delete;
  WizardProcess& operator=(const WizardProcess&) = delete;

  bool Started() const { return form_ != nullptr; }
  HWND Form() const { return form_; }
  DWORD Pid() const { return pid_; }
  HWND Control(int id) const { return GetDlgItem(form_, id); }

  void Click(int id);  // posted: a handler that opens a box does not block the test
  // Keys pressed on the keyboard: they go where the wizard has the focus, in
  // its window or its message box. Fails the test when another program has
  // the keyboard.
  void Key(WORD vk, bool shift = false);
  void Type(const std::string& text);
  std::string Text(int id) const;
  std::string Caption() const;
  void SetText(int id, const std::string& text);
  void SetChecked(int id, bool checked);
  bool Checked(int id) const;
  bool Visible(int id) const { return IsWindowVisible(Control(id)) != 0; }
  bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != 0; }
  int FocusedId() const;  // the control with the input focus, 0 when none of ours
  // The focused control once it is `expected`, or whatever has it after a while: the
  // wizard moves the focus only after its message box has gone.
  int WaitFocusedId(int expected) const;
  // The captions of the push buttons drawn as the default one (BS_DEFPUSHBUTTON),
  // hidden ones too: they show the frame again when their page comes back.
  std::vector<std::string> DefaultButtons() const;
  // The edit's selection as EM_GETSEL answers it: its start and its end.
  std::pair<int, int> Selection(int id) const;

  // The page shown, 0 to 6, found by the controls that are visible; -1 while none is.
  int Page() const;
  // Waits until the page shows and its show handler has run (the wizard
  // went back to reading its messages on it).
  bool WaitPage(int page, DWORD timeoutMs = 20000) const;
  // Returns once the wizard's thread has taken a message sent to it: what
  // the handler running before did is done, up to its next message pump.
  void Settle() const;

  // Holds the wizard's thread while it lives, so that what the wizard shows
  // stays as it is while the test looks and posts; only what needs no
  // answer from the thread works meanwhile (visibility, StaticText,
  // posting). The thread runs again when the hold ends, whatever way the
  // test leaves.
  class Hold {
   public:
    explicit Hold(HANDLE thread);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool Held() const { return held_; }

   private:
    HANDLE thread_;
    bool held_;
  };
  std::unique_ptr<Hold> HoldThread() const { return std::make_unique<Hold>(threadHandle_); }
  // The text of a static control, read without the wizard's thread.
  std::string StaticText(int id) const;

  // The wizard's message box; fails the test when none shows in time.
  Box WaitBox(DWORD timeoutMs = 20000) const;
  bool HasBox() const {
    Box ignored;
    return FindBox(ignored, pid_);
  }
  // Waits for the program to end; its exit code, or -1 when it did not end in time.
  int WaitExit(DWORD timeoutMs = 20000);
  bool Running() const;

 private:
  HANDLE process_ = nullptr;
  HANDLE threadHandle_ = nullptr;
  DWORD pid_ = 0;
  DWORD thread_ = 0;
  HWND form_ = nullptr;
};

// The frame of a test of the whole wizard: a machine without FileMaker Pro
// (no host keys, nothing in the host folder or left in the temporary one)
// whose search walks only the host folder; the program runs from a copy in
// a folder of its own.
class WizardTestBase : public ::testing::Test {
 protected:
  WizardTestBase(std::string runFolder, std::string hostFolder)
      : runFolder_(std::move(runFolder)), hostFolder_(std::move(hostFolder)) {}
  void SetUp() override;
  void TearDown() override;
  // Before and after each test: the host registry, both folders, the
  // temporary files of an installation.
  virtual void Clean();

  // Copies the program under the given name beside an archive (the built
  // one, another file, or none) and starts it.
  void Start(const std::string& program = "Installer.exe", const std::string& archiveName = "Installer.dat",
             const std::string& archiveSource = BinDir() + "Installer.dat");
  void NextTo(int page);
  // Both versions known, with remembered folders so that no scan runs:
  // FMP4\System\ and FMP5\System\ in the host folder.
  void RememberBothFolders();

  std::unique_ptr<WizardProcess> wizard;

 private:
  std::string runFolder_, hostFolder_;
};
