#pragma once

#include <exception>
#include <string>

// Base of every failure that reaches the user: the message is what the error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// A file that cannot be opened for reading; the reason, when given, follows in brackets.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path, const std::string& reason = {});
};

// A file that cannot be created or written; the reason, when given, follows in brackets.
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& path, const std::string& reason = {});
};

// A text too large for a multi-line editor; the detail, when given, follows in brackets.
class EMemoLimitError : public Exception {
public:
    explicit EMemoLimitError(const std::string& detail = {});
};

// Replaces every "%s" in a message template by an argument (the framework's messages carry one
// path).
std::string FormatMessage(std::string_view pattern, std::string_view argument);
