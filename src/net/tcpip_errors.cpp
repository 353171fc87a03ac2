#include "net/tcpip_errors.h"

ESocketError::ESocketError(int errorCode)
    : ETcpIpError("Error creating socket"), ErrorCode(static_cast<uint16_t>(errorCode)) {}

EProtocolError::EProtocolError(const std::string& protocol, const std::string& message, int code)
    : ETcpIpError(message), Protocol(protocol), Code(static_cast<uint16_t>(code)) {}

EProtocolBusy::EProtocolBusy() : ETcpIpError("Protocol busy") {}

ETimeoutError::ETimeoutError(const std::string& step, int seconds)
    : ETcpIpError(step + " timed out after " + std::to_string(seconds) + " s") {}
