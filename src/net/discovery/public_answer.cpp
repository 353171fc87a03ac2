#include "net/discovery/public_answer.h"

#include "net/discovery/address_kind.h"

#include <arpa/inet.h>
#include <optional>
#include <string>

namespace {

// Why an address of this kind is no router's outside; nullopt for the kinds that pass.
std::optional<std::string> RefusedKind(TAddressKind kind) {
    switch (kind) {
    case TAddressKind::PublicIPv4:
    case TAddressKind::PrivateIPv4:
    case TAddressKind::SharedIPv4:
    case TAddressKind::DsLiteIPv4:
    case TAddressKind::BenchmarkIPv4:
        return std::nullopt;
    case TAddressKind::Loopback:
        return "a loopback address";
    case TAddressKind::LinkLocal:
        return "a link-local address";
    case TAddressKind::GlobalIPv6:
    case TAddressKind::UniqueLocalIPv6:
        return "no IPv4 address";
    case TAddressKind::Other:
        break;
    }
    return "a special-purpose address";
}

} // namespace

TAddressAnswer CheckedPublicAnswer(std::string_view way, const TAddressAnswer& answer) {
    if (!answer.Found)
        return answer;
    const std::string prefix = std::string(way) + ": ";
    // Only the four-part dotted form counts: inet_pton refuses "1.2.3", hex and octal forms.
    in_addr parsed{};
    if (inet_pton(AF_INET, answer.Text.c_str(), &parsed) != 1) {
        const bool ipv6 = ClassifyAddress(answer.Text).has_value();
        return {false,
                prefix + "the answer " + (ipv6 ? answer.Text : "given") + " is no IPv4 address"};
    }
    if (const std::optional<std::string> why = RefusedKind(*ClassifyAddress(answer.Text)))
        return {false,
                prefix + "the answer " + answer.Text + " is " + *why + ", no public address"};
    return answer;
}
