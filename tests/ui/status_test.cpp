// The status window: its placement and trace texts on a 1024 x 768 screen,
// inside a host window, and the status and percentage it shows.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "Plugin_status.h"
#include "UiDriver.h"

namespace {

// Returns the window's outer frame in screen pixels.
RECT ScreenRect(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  return r;
}

TEST(StatusWindow, ShowPlacesItOnTheScreenAndSaysWhere) {
  // Every expected position below is worked out for this screen size.
  ASSERT_EQ(1024, GetSystemMetrics(SM_CXSCREEN));
  ASSERT_EQ(768, GetSystemMetrics(SM_CYSCREEN));
  // The window is 250 x 96, so centring gives (1024 - 250) / 2 = 387 and (768 - 96) / 2 = 336. A
  // larger x or y is cut back to 774 or 672, so 900 becomes 774, while negatives pass through
  // unchanged.
  struct Case {
    const char* what;
    int32_t x, y;
    int left, top;
  } cases[] = {
      {"-1 centres both", -1, -1, 387, 336},
      {"only x centred", -1, 20, 387, 20},
      {"as given", 10, 20, 10, 20},
      {"far right", 2000, 0, 774, 0},
      {"partly off the right", 900, 0, 774, 0},
      {"just fits", 774, 672, 774, 672},
      {"partly off the bottom", 0, 700, 0, 672},
      {"negative is kept", -50, -2, -50, -2},
      {"largest x", INT32_MAX, INT32_MAX, 774, 672},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses a fresh dialog, so every Show starts from hidden.
    clsStatusDialog dlg(nullptr);
    EXPECT_FALSE(dlg.Visible());
    EXPECT_EQ("Status Shown; New Coords=(" + std::to_string(c.left) + "," + std::to_string(c.top) + ")",
              dlg.ShowStatus(c.x, c.y));
    EXPECT_TRUE(dlg.Visible());
    const RECT r = ScreenRect(dlg.Handle());
    EXPECT_EQ(c.left, r.left);
    EXPECT_EQ(c.top, r.top);
  }
}

TEST(StatusWindow, MoveLeavesVisibilityAloneAndHideSaysWhereItWas) {
  clsStatusDialog dlg(nullptr);
  // Moved while hidden: stays hidden; the old place is the centred one.
  EXPECT_EQ("Status Moved; Old Coords=(387,336); New Coords=(100,50)", dlg.MoveStatus(100, 50));
  EXPECT_FALSE(dlg.Visible());
  EXPECT_EQ("Status Shown; New Coords=(387,336)", dlg.ShowStatus(-1, -1));
  // 5000 is clamped to 774 just as in Show. The old place reported is where Show put the window.
  EXPECT_EQ("Status Moved; Old Coords=(387,336); New Coords=(774,0)", dlg.MoveStatus(5000, 0));
  EXPECT_TRUE(dlg.Visible());
  EXPECT_EQ(774, ScreenRect(dlg.Handle()).left);
  EXPECT_EQ("Status Hidden; Old Coords=(774,0)", dlg.HideStatus());
  EXPECT_FALSE(dlg.Visible());
}

// Inside the host's window the window lies in its client area, where the
// given numbers then count from; the old places are told in screen pixels.
TEST(StatusWindow, BelongsToTheHostWindowThatWasActive) {
  // A borderless 600 x 400 popup at (100,60), so its client area starts at that corner.
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 100, 60, 600, 400, nullptr, nullptr,
                              nullptr, nullptr);
  {
    clsStatusDialog dlg(host);
    EXPECT_EQ(host, GetParent(dlg.Handle()));
    EXPECT_NE(0, GetWindowLongA(dlg.Handle(), GWL_STYLE) & WS_CHILD);
    // As a child window it has a parent and no owner.
    EXPECT_EQ(nullptr, GetWindow(dlg.Handle(), GW_OWNER));

    EXPECT_EQ("Status Shown; New Coords=(10,20)", dlg.ShowStatus(10, 20));
    EXPECT_EQ(host, GetParent(dlg.Handle()));
    EXPECT_TRUE(dlg.Visible());
    // On screen the window sits at 10 + 100 = 110 and 20 + 60 = 80.
    EXPECT_EQ(110, ScreenRect(dlg.Handle()).left);
    EXPECT_EQ(80, ScreenRect(dlg.Handle()).top);
    EXPECT_NE(dlg.Handle(), GetActiveWindow());  // shown without taking the activation

    // The old place is given in screen pixels (110,80). The new one is counted in the host's
    // client area, so Hide reports 30 + 100 = 130 and 40 + 60 = 100.
    EXPECT_EQ("Status Moved; Old Coords=(110,80); New Coords=(30,40)", dlg.MoveStatus(30, 40));
    EXPECT_EQ(host, GetParent(dlg.Handle()));
    EXPECT_EQ("Status Hidden; Old Coords=(130,100)", dlg.HideStatus());
  }
  // The inner braces end dlg before the host window is destroyed.
  DestroyWindow(host);
}

TEST(StatusWindow, ShowsTheStatusAndTheBarsPercentage) {
  clsStatusDialog dlg(nullptr);
  dlg.ShowStatus(-1, -1);
  UpdateWindow(dlg.Handle());
  EXPECT_EQ("Idle.", WindowText(dlg.lblStatus.Handle()));
  EXPECT_EQ("0%", WindowText(dlg.lblPercent.Handle()));
  EXPECT_EQ(0, dlg.pbarStatus.Position());

  // Percentages are clamped for both the label and the bar: 150 shows "100%" and sets 100, and -20
  // shows "0%" and sets 0.
  struct Case {
    const char* text;
    int32_t percent;
    const char* shown;
    int bar;
  } cases[] = {
      {"Idle.", 0, "0%", 0},
      {"Connecting...", 10, "10%", 10},
      {"Sending Header...", 10, "10%", 10},
      {"Sending Header...", 150, "100%", 100},
      {"Sending Header...", 100, "100%", 100},
      {"Idle.", -20, "0%", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.percent));
    dlg.SetStatus(c.text, c.percent);
    // strStatusText keeps the text as well as the label.
    EXPECT_EQ(c.text, dlg.strStatusText);
    EXPECT_EQ(c.text, WindowText(dlg.lblStatus.Handle()));
    EXPECT_EQ(c.shown, WindowText(dlg.lblPercent.Handle()));
    EXPECT_EQ(c.bar, dlg.pbarStatus.Position());
  }
}

TEST(StatusWindow, WindowAndControlsAsLaidOut) {
  clsStatusDialog dlg(nullptr);
  EXPECT_EQ("Quorix Status", WindowText(dlg.Handle()));
  const RECT r = ScreenRect(dlg.Handle());
  EXPECT_EQ(250, r.right - r.left);
  EXPECT_EQ(96, r.bottom - r.top);
  EXPECT_EQ(387, r.left);  // centred until placed
  EXPECT_EQ(336, r.top);
  const LONG style = GetWindowLongA(dlg.Handle(), GWL_STYLE);
  // The window has a caption for its title but no close box and no resizing frame.
  EXPECT_EQ(0, style & (WS_SYSMENU | WS_THICKFRAME));
  EXPECT_NE(0, style & WS_CAPTION);

  // Widths follow the client width. With cw 240, the bar spans 8 to 200 (240 - 16 - 32 = 192 wide)
  // and the percent label starts at 208.
  const int cw = dlg.ClientWidth();
  struct Control {
    HWND wnd;
    int left, top, width;
  } controls[] = {
      {dlg.lblStatus.Handle(), 8, 8, 0},
      {dlg.pbarStatus.Handle(), 8, 46, cw - 2 * 8 - 32},
      {dlg.lblPercent.Handle(), cw - 2 * 8 - 16, 46, 0},
  };
  for (const Control& c : controls) {
    RECT cr;
    GetWindowRect(c.wnd, &cr);
    // Both corners are mapped from the screen to the dialog's client coordinates, the frame the
    // table uses.
    MapWindowPoints(HWND_DESKTOP, dlg.Handle(), reinterpret_cast<POINT*>(&cr), 2);
    EXPECT_EQ(c.left, cr.left);
    EXPECT_EQ(c.top, cr.top);
    if (c.width) {
      EXPECT_EQ(c.width, cr.right - cr.left);
    }
  }
  EXPECT_NE(0, GetWindowLongA(dlg.pbarStatus.Handle(), GWL_STYLE) & PBS_SMOOTH);
  // With wParam FALSE, PBM_GETRANGE returns the upper limit, here 100.
  EXPECT_EQ(100, SendMessageA(dlg.pbarStatus.Handle(), PBM_GETRANGE, FALSE, 0));

  dlg.ShowStatus(-1, -1);
  dlg.SetStatus("Sending Header...", 40);
  UpdateWindow(dlg.Handle());
  Screenshot("status_window");
  dlg.HideStatus();
}

}  // namespace
