#pragma once

#include <string>

// The folder that holds Orvane.INI, the templates and ip.html, with its trailing "/".

// The folder of the running program file (from /proc/self/exe), or the folder that the
// environment variable ORVANE_DIR names when it is set and not empty (installed copies,
// tests). Always ends with "/".
std::string ProgramDirectory();

// The folder of the running program file (from /proc/self/exe), whatever ORVANE_DIR says;
// "./" when it cannot be read. Always ends with "/".
std::string ExecutableDirectory();

// The process-wide application directory; empty until the main window's creation sets it.
const std::string& ApplicationDirectory();
void SetApplicationDirectory(std::string directory);
