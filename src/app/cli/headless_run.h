#pragma once

#include "app/core/exit_status.h"

#include <chrono>

// The front end of unattended runs without a display (connection scripts, often as root,
// with nobody to click a box): a Qt Core application with no widget, no font and no window
// system, over the publishing core (unattended_publish.h). Each error goes to stderr as one
// line in the error box's words, and the run ends with an exit status instead of waiting.
namespace headless {

// Runs the program without a display: the unattended run that the first argument asks for
// (command_line.h), within the deadline that the settings file sets; without such an
// argument, a hint on stderr and NoDisplayExitStatus. Returns the exit status.
int Run(int argc, char** argv);

} // namespace headless
