#pragma once

// The program `orvane` is small: it runs unattended runs without a display itself, in a Qt
// Core application (headless_run.h), and hands everything else to the window program, which
// carries Qt Widgets, fonts and the window system. So a connection script's run never loads
// the libraries of a window that it cannot show.

// Whether a window system is there to show windows on (DISPLAY or WAYLAND_DISPLAY set).
bool DisplayAvailable();

// Replaces the process by the window program with the same arguments. The window program
// lives in the helper folder (helper_module.h), in the build tree as once installed. The
// application directory stays this program's: ORVANE_DIR is set to it when it is not set. Returns
// only when the window program cannot be started, with the exit status 1 after telling why on
// stderr.
int ExecWindowProgram(char** argv);

// For the window program started directly, as the menu entry starts it (sparing the hand-over
// through bin/orvane and the libraries that bin/orvane loads): without ORVANE_DIR, a copy run
// from its build or unpacked folder takes bin/orvane's folder as its application folder, as
// the hand-over would have set it. An installed copy is left to the folder rule, which gives
// it the user's data folder as it gives bin/orvane (application_dir.h).
void TakeLaunchersApplicationFolder();
