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

// The text of the default error box: the message, with "." appended when the code of its
// last character lies above that of ".".
std::string ErrorBoxText(std::string_view message);

// Receives each error that reaches an event boundary: the box's title and text. The
// application sets a modal message box, headless runs write to stderr, tests record.
using TErrorBoxHook = std::function<void(const std::string& title, const std::string& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Shows the exception in the default error box. Anything that is not an Exception is shown
// with its what() text.
void ShowException(const std::exception& error);

// Runs a handler at an event boundary: an exception that leaves it is shown in the default
// error box and swallowed. Returns whether the handler ended normally.
bool RunHandler(const std::function<void()>& handler);
