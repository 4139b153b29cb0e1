#include "Plugin_configdlg.h"

void RunConfigDialog(bool aboutPage) {
  (void)aboutPage;
  // Not built yet: it closes as with Cancel, so nothing is copied back or
  // written.
}
