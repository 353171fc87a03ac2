/*
 * Builds the messages of the TCP/IP exceptions. Each constructor composes its text through a
 * helper and passes it to ETcpIpError, with fixed phrases translated by TrText and values inserted
 * by FillIn. SocketErrorReason maps known socket codes to a phrase and otherwise falls back to the
 * number; ESocketError wraps that phrase in the socket message. EProtocolError puts a description
 * in place of an empty reply text, and ETimeoutError writes its limit in seconds.
 */
#include "net/tcpip_errors.h"

#include "framework/translated_text.h"
#include "net/sockets.h"

namespace {

// Code 0 with no attempt gives only the base text. An attempt "connecting to h port 21" with a
// refusal gives "Error creating socket (connecting to h port 21: Connection refused)". A code with
// no attempt puts only the reason in the parentheses.
std::string SocketErrorMessage(int errorCode, const std::string& attempt) {
    std::string message = "Error creating socket";
    if (errorCode == 0 && attempt.empty())
        return message;
    message += " (";
    if (!attempt.empty())
        message += attempt + (errorCode != 0 ? ": " : "");
    if (errorCode != 0)
        message += SocketErrorReason(errorCode);
    return message + ")";
}

std::string ReplyMessage(const std::string& message, int code) {
    if (!message.empty())
        return message;
    // 999 marks the lack of a usable reply; any other code with an empty text is named, e.g. 550
    // gives "The server replied 550 without a text".
    if (code == 999)
        return TrText(
            "EProtocolError",
            "No reply from the server (it closed the connection, or its reply had no code)");
    return FillIn(TrText("EProtocolError", "The server replied %1 without a text"),
                  {std::to_string(code)});
}

// Whole seconds as "60", others with the decimals they need: "0.25".
std::string SecondsText(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    std::string text = std::to_string(ms / 1000);
    if (const long long rest = ms % 1000; rest != 0) {
        // Adding 1000 keeps the leading zeros: 50 ms gives "1050", then "050", trimmed to "05", so
        // 1050 ms reads "1.05" and 250 ms reads "0.25".
        std::string fraction = std::to_string(1000 + rest).substr(1);
        // Trailing zeros are removed; rest is nonzero, so at least one digit remains.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += '.';
        text += fraction;
    }
    return text;
}

} // namespace

std::string SocketErrorReason(int errorCode) {
    switch (errorCode) {
    case winsock::WSAECONNREFUSED:
        return TrText("ESocketError", "Connection refused");
    case winsock::WSAETIMEDOUT:
        return TrText("ESocketError", "Connection timed out");
    case winsock::WSAEHOSTUNREACH:
        return TrText("ESocketError", "No route to host");
    case winsock::WSAENETUNREACH:
        return TrText("ESocketError", "Network is unreachable");
    case winsock::WSAECONNRESET:
        return TrText("ESocketError", "Connection reset by peer");
    case winsock::WSAEACCES:
        return TrText("ESocketError", "Permission denied");
    case winsock::WSAEMFILE:
        return TrText("ESocketError", "Too many open files");
    case winsock::WSAEADDRNOTAVAIL:
        return TrText("ESocketError", "Cannot assign requested address");
    default:
        // Codes not listed here, 0 included, read "socket error <n>".
        return FillIn(TrText("ESocketError", "socket error %1"), {std::to_string(errorCode)});
    }
}

ESocketError::ESocketError(int errorCode, const std::string& attempt)
    : ETcpIpError(SocketErrorMessage(static_cast<uint16_t>(errorCode), attempt)),
      ErrorCode(static_cast<uint16_t>(errorCode)) {}

EProtocolError::EProtocolError(const std::string& protocol, const std::string& message, int code)
    : ETcpIpError(ReplyMessage(message, code)), Protocol(protocol),
      Code(static_cast<uint16_t>(code)) {}

EProtocolBusy::EProtocolBusy() : ETcpIpError("Protocol busy") {}

ETimeoutError::ETimeoutError(const std::string& step, int seconds)
    : ETimeoutError(step, std::chrono::seconds(seconds)) {}

ETimeoutError::ETimeoutError(const std::string& step, std::chrono::milliseconds limit)
    : ETcpIpError(
          FillIn(TrText("ETimeoutError", "%1 timed out after %2 s"), {step, SecondsText(limit)})) {}
