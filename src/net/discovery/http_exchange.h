#pragma once

#include "net/discovery/address_lookup.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// One HTTP/1.x request and its response over IPv4, for the address lookups: a router's
// UPnP description and control URL, an address page. Every step ends by the deadline and
// the response is capped, so that a slow or endless peer costs no more than the bound.

struct THttpUrl {
    std::string Host;
    std::string Port = "80";
    std::string Path = "/";
};
// host or host:port, an IPv6 host in brackets: the host and the port, defaultPort when the
// text names none.
std::pair<std::string, std::string> SplitHostPort(std::string_view text,
                                                  std::string_view defaultPort);

// http://host[:port][/path]; an IPv6 host in brackets. nullopt for any other form.
std::optional<THttpUrl> ParseHttpUrl(std::string_view url);

struct THttpResponse {
    int Status = 0;
    std::string Body; // chunked transfer coding undone
};

// The response in bytes received so far: with Content-Length once that many body bytes are
// there, chunked once the last chunk is there, otherwise only when the peer has closed
// (closed). nullopt while incomplete, and for bytes that are no HTTP/1.x response.
std::optional<THttpResponse> CompleteHttpResponse(std::string_view bytes, bool closed);

struct THttpExchange {
    std::optional<THttpResponse> Response;
    std::string Failure; // without a response: why, a short English reason
};

// Connects to url's host (an IPv4 address or a name looked up for IPv4 only), sends request
// and reads the response, of at most maxBytes bytes headers included. The connection must
// be made by connectBy (by default the deadline).
THttpExchange HttpExchange(const THttpUrl& url, const std::string& request, size_t maxBytes,
                           TDeadline deadline, std::optional<TDeadline> connectBy = std::nullopt);

// The Host header's value for url: the host, bracketed when IPv6, and a port other than 80.
std::string HostHeader(const THttpUrl& url);
