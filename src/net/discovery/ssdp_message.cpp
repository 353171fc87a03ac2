/*
 * Builds the SSDP search request and reads search replies without touching any socket. The request
 * is a fixed M-SEARCH text. A reply is split into lines, its ST and LOCATION headers are picked
 * out, and the ST is matched against the gateway prefixes.
 */
#include "net/discovery/ssdp_message.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Example: "  ST \t" gives first 2 and last 3, so the view "ST". A text made only of blanks
    // gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool GatewayTarget(std::string_view target) {
    for (const std::string_view prefix : {"urn:schemas-upnp-org:device:InternetGatewayDevice:",
                                          "urn:schemas-upnp-org:service:WANIPConnection:",
                                          "urn:schemas-upnp-org:service:WANPPPConnection:"}) {
        // The target must be longer than the prefix, so a bare prefix with no version after it
        // does not count.
        if (target.size() > prefix.size() && target.substr(0, prefix.size()) == prefix)
            return true;
    }
    return false;
}

} // namespace

std::string SsdpSearchRequest(std::string_view searchTarget) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
           "MX: 1\r\nST: " +
           std::string(searchTarget) + "\r\n\r\n";
}

std::optional<std::string> IgdLocation(std::string_view response) {
    std::optional<std::string_view> target;
    std::optional<std::string_view> location;
    bool first = true;
    while (!response.empty()) {
        const size_t end = response.find("\r\n");
        const std::string_view line = response.substr(0, end);
        if (first) {
            // The status line must be "HTTP/1.1 200" followed by a space and a reason phrase, or
            // exactly "HTTP/1.1 200". Anything else, such as a 404, ends the parse at once.
            if (line.substr(0, 13) != "HTTP/1.1 200 " && line != "HTTP/1.1 200")
                return std::nullopt;
            first = false;
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            const std::string name = Lower(Trimmed(line.substr(0, colon)));
            // Header names are compared after trimming blanks and lowering case. Only the first ST
            // and the first LOCATION count; later repeats are ignored.
            if (name == "st" && !target)
                target = Trimmed(line.substr(colon + 1));
            else if (name == "location" && !location)
                location = Trimmed(line.substr(colon + 1));
        }
        if (end == std::string_view::npos)
            break;
        response.remove_prefix(end + 2);
    }
    // If first is still true, the response was empty; it is refused in the same way as a reply
    // that lacks either header.
    if (first || !target || !location || location->empty() || !GatewayTarget(*target))
        return std::nullopt;
    return std::string(*location);
}
