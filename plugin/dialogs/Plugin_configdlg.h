// The configuration dialog.
#pragma once

// Runs the dialog as the preferences call does: filled from the settings,
// shown modally over the active window, saved on OK. With aboutPage the
// About page is shown first.
void RunConfigDialog(bool aboutPage);
