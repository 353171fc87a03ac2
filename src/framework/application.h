#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// What the application object offers every layer: message pumping and the default error box.

// Lets the window thread's event loop deliver every pending event (repaints, input,
// posted socket notifications) and returns.
void ProcessMessages();

// The application's title: the program file's name up to its first ".", its first letter
// in upper case and every later one in lower case ("orvane" -> "Orvane"), as the main
// window's title, so that an error box and the window it belongs to carry the same name.
std::string ApplicationTitle(std::string_view programFileName);
std::string ApplicationTitle();

// The program's name as typed ("orvane"), which begins each line it writes on stderr, as
// other tools' lines do: the title in lower case.
std::string ProgramName();

// The text of the default error box: the message, with "." appended when the code of its
// last character lies above that of ".".
std::string ErrorBoxText(std::string_view message);

// Writes the line and a line feed to stderr with one call, so that it cannot interleave with
// another thread's output. Control characters in it (a server's text) are made visible
// (visible_text.h); its line breaks stay.
void WriteLineToStandardError(std::string_view line);
// Writes the bytes to stderr as they are (a child's output passed on).
void WriteToStandardError(std::string_view bytes);

// The error hook of a run without anyone to click a box: "<title in lower case>: text" as
// one line on stderr.
// Also where errors go while no hook is set.
void WriteErrorToStandardError(const std::string& title, const std::string& text);

// A warning of an unattended run on stderr, with or without a display: one line, prefixed
// with ProgramName().
void WriteWarningToStandardError(const std::string& text);

// Receives each error that reaches an event boundary: the box's title and text. The
// application sets a modal message box, headless runs write to stderr, tests record.
using TErrorBoxHook = std::function<void(const std::string& title, const std::string& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Shows the exception in the default error box. Anything that is not an Exception is shown
// with its what() text.
void ShowException(const std::exception& error);

// Runs a handler at an event boundary: an exception that leaves it is shown in the default
// error box and swallowed. Returns whether the handler ended normally.
// `shown`, when set, also receives the text of each error shown.
bool RunHandler(const std::function<void()>& handler,
                const std::function<void(const std::string& text)>& shown = {});
