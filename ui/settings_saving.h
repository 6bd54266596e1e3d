// Saving the settings that screens change: cfg.txt, the graphics card's
// settings, interface_cfg.txt and the driver profile. Each file is written
// even after another failed, and a file that cannot be written is left as it
// was.
//
// Main thread only.
#pragma once

namespace qv {

// At shutdown: each file not written is reported as a failed save (deb.log,
// the terminal, the exit code). True when every file was written.
bool SaveAllSettings();
// As an option page closes: every file written, and an error line
// "Could not create file : <path>" for each file not written (the shutdown's
// save reports what still fails then).
bool SaveSettingsClosingPage();
// As the View page closes: the screen settings (views.bin) and the current
// car's custom views, each not written named in an error line.
bool SaveViewsClosingPage();
// As the controls are left: the controls file and the calibration (cfg.clb),
// each not written named in an error line.
bool SaveControlsClosingPage();

} // namespace qv
