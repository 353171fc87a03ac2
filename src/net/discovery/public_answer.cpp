/*
 * Turns a way's raw answer into either that same answer or a refusal with a reason. A failure
 * passes through untouched. Text that inet_pton cannot read as a dotted quad is refused, and so is
 * a parsed address whose kind RefusedKind gives a reason for.
 */
#include "net/discovery/public_answer.h"

#include "framework/translated_text.h"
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
        return TrText("AddressDiscovery", "a loopback address");
    case TAddressKind::LinkLocal:
        return TrText("AddressDiscovery", "a link-local address");
    case TAddressKind::GlobalIPv6:
    case TAddressKind::UniqueLocalIPv6:
        return TrText("AddressDiscovery", "no IPv4 address");
    // Other falls out of the switch to the special-purpose reason below, as would any kind that
    // the switch does not list.
    case TAddressKind::Other:
        break;
    }
    return TrText("AddressDiscovery", "a special-purpose address");
}

} // namespace

TAddressAnswer CheckedPublicAnswer(std::string_view way, const TAddressAnswer& answer) {
    if (!answer.Found)
        return answer;
    // Only the four-part dotted form counts: inet_pton refuses "1.2.3", hex and octal forms.
    in_addr parsed{};
    if (inet_pton(AF_INET, answer.Text.c_str(), &parsed) != 1) {
        // When ClassifyAddress still recognises the text, the text is quoted in the reason;
        // otherwise the reason leaves it out.
        const bool ipv6 = ClassifyAddress(answer.Text).has_value();
        return {false,
                ipv6 ? FillIn(TrText("AddressDiscovery", "%1: the answer %2 is no IPv4 address"),
                              {way, answer.Text})
                     : FillIn(TrText("AddressDiscovery", "%1: the answer given is no IPv4 address"),
                              {way})};
    }
    if (const std::optional<std::string> why = RefusedKind(*ClassifyAddress(answer.Text)))
        return {false,
                FillIn(TrText("AddressDiscovery", "%1: the answer %2 is %3, no public address"),
                       {way, answer.Text, *why})};
    return answer;
}
