#pragma once

#include "framework/exception.h"

#include <cstdint>
#include <string>

// Base of every failure the TCP/IP components raise.
class ETcpIpError : public Exception {
public:
    using Exception::Exception;
};

// A connection could not be made; ErrorCode is the socket error (10061 for a refusal).
class ESocketError : public ETcpIpError {
public:
    explicit ESocketError(int errorCode);
    uint16_t ErrorCode;
};

// A protocol reply that reports failure or is not the one expected; the message is the
// reply text after the code.
class EProtocolError : public ETcpIpError {
public:
    EProtocolError(const std::string& protocol, const std::string& message, int code);
    std::string Protocol;
    uint16_t Code;
};

// A wait of a component passed its time limit; the message names the step, e.g.
// "Waiting for the reply to RETR timed out after 60 s".
class ETimeoutError : public ETcpIpError {
public:
    ETimeoutError(const std::string& step, int seconds);
};

// An operation started while a transfer is running.
class EProtocolBusy : public ETcpIpError {
public:
    EProtocolBusy();
};
