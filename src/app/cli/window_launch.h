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
