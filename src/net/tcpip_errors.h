#pragma once

#include "framework/exception.h"

#include <chrono>
#include <cstdint>
#include <string>

// Base of every failure the TCP/IP components raise.
class ETcpIpError : public Exception {
public:
    using Exception::Exception;
};

// A connection could not be made; ErrorCode is the socket error (10061 for a refusal). The
// message says why, after what was tried when that is given ("connecting to <host> port
// <n>").
class ESocketError : public ETcpIpError {
public:
    explicit ESocketError(int errorCode, const std::string& attempt = {});
    uint16_t ErrorCode;
};

// The reason a socket error stands for ("Connection refused"), or "socket error <n>".
std::string SocketErrorReason(int errorCode);

// A protocol reply that reports failure or is not the one expected; the message is the
// reply text after the code. A reply without a text says what happened instead (code 999:
// no reply at all, the peer closed the connection, or a line without a code).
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
    // The limit in milliseconds: "after 0.25 s" for a limit of 250 ms.
    ETimeoutError(const std::string& step, std::chrono::milliseconds limit);
};

// An operation started while a transfer is running.
class EProtocolBusy : public ETcpIpError {
public:
    EProtocolBusy();
};
