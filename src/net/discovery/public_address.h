#pragma once

#include <QFuture>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The machine's public IPv4 address as the world sees it: asked of the router (UPnP IGD,
// NAT-PMP) and, when the user names them, of a STUN server or an HTTP address page. The
// ways run side by side and every answer they give within the bound is collected and
// checked (CheckedPublicAnswer); the address taken is the one of the first way that gave
// one in a fixed order: the STUN server, the address page, NAT-PMP, UPnP. A service the
// user named comes first because the user chose it; NAT-PMP before UPnP because NAT-PMP
// asks the default gateway itself, where a UPnP answer may come from any device on the
// network. Nothing is contacted that the query does not name: the router only when
// AskRouter is set, third parties only when named.

struct TPublicAddressQuery {
    bool AskRouter = true;
    // The router's UPnP root description URL; empty: find the router by SSDP discovery.
    std::string IgdDescriptionUrl;
    std::string StunServer; // host[:port], empty: none
    std::string LookupUrl;  // http://..., empty: none
    // Answers not given within the bound do not count.
    std::chrono::milliseconds Bound{2000};
};

enum class TPublicAddressSource { Upnp, NatPmp, Stun, Http };

// "UPnP", "NAT-PMP", "STUN", "HTTP".
const char* PublicAddressSourceName(TPublicAddressSource source);

struct TPublicAddressAnswer {
    TPublicAddressSource Source = TPublicAddressSource::Upnp;
    std::string Address;
};

struct TPublicAddressResult {
    std::optional<std::string> Address;
    TPublicAddressSource Source = TPublicAddressSource::Upnp; // who gave Address
    // Without an address: why, one short English reason per way asked, joined by "; ".
    std::string Failure;
    // Every way's address that passed the check, in the order of precedence (the first is
    // Address).
    std::vector<TPublicAddressAnswer> Answers;
};

// When the ways gave different addresses: which address came from where and which was
// taken, for example "NAT-PMP: 203.0.113.7, UPnP: 100.64.0.9; took 203.0.113.7 (NAT-PMP)".
// Empty when they agree.
std::string DisagreementText(const TPublicAddressResult& result);

// Blocks until every way asked has answered or the bound has passed (plus scheduling
// noise). The ways that have not answered by then end by the same deadline in threads of
// their own, and touch nothing of the caller's.
TPublicAddressResult FindPublicAddress(const TPublicAddressQuery& query);

// FindPublicAddress on a thread of its own; the future finishes within the bound.
QFuture<TPublicAddressResult> FindPublicAddressAsync(TPublicAddressQuery query);

// Whether the query asks anything at all.
bool AsksAnything(const TPublicAddressQuery& query);
