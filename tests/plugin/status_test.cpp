// The status-window functions through the host stand-in.
#include "LinkedPluginTest.h"
#include "Plugin_status.h"
#include "Smtp_wrapper.h"

namespace {

using StatusFunctions = LinkedPluginTest;

// Function 1 shows, 2 hides and 3 moves the window. Hiding or moving while nothing is shown is
// refused with an error answer.
TEST_F(StatusFunctions, ShowMoveHideAndTheirRefusals) {
  EXPECT_EQ("ERROR: HideStatus: Status not open.", Call(2, ""));
  EXPECT_EQ("ERROR: MoveStatus: Status is not open.", Call(3, "10,10"));
  // Spaces around each coordinate are trimmed.
  EXPECT_EQ("Status Shown; New Coords=(100,120)", Call(1, " 100 , 120 "));
  const SMTPStatusWindow* shown = f().Wrapper->dlgStatus;
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ("ERROR: ShowStatus: Status already shown.", Call(1, "5,5"));
  // A refused second show keeps the same window object.
  EXPECT_EQ(shown, f().Wrapper->dlgStatus);
  EXPECT_EQ("Status Moved; Old Coords=(100,120); New Coords=(200,50)", Call(3, "200,50"));
  EXPECT_EQ("Status Hidden; Old Coords=(200,50)", Call(2, ""));
  EXPECT_EQ(nullptr, f().Wrapper->dlgStatus);
}

// The parameter is split at its first comma, and each part that does not read as a number is
// centred alone. "left,40" keeps y = 40, and in "30,40,50" y reads "40,50", so y is centred.
TEST_F(StatusFunctions, UnusableCoordinatesCentreTheWindow) {
  // 1024 x 768 screen, 250 x 96 window: centred at 387, 336.
  struct Case {
    const char* param;
    const char* shown;
  } cases[] = {
      {"", "Status Shown; New Coords=(387,336)"},
      {"100 120", "Status Shown; New Coords=(387,336)"},
      {"left,40", "Status Shown; New Coords=(387,40)"},
      {"30,40,50", "Status Shown; New Coords=(30,336)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(c.shown, Call(1, c.param));
    // Hiding after each case keeps the next show from being refused.
    Call(2, "");
  }
}

// Shutdown frees a window that is still shown. Init runs again so the fixture's TearDown has a
// plug-in to shut down.
TEST_F(StatusFunctions, AWindowStillShownIsFreedAtShutdown) {
  Call(1, "10,10");
  host->Shutdown();
  EXPECT_EQ(nullptr, PluginFunctions);
  ASSERT_EQ(4, host->Init(5));  // TearDown shuts down again
}

}  // namespace
