#pragma once

#include <QFuture>
#include <chrono>
#include <optional>
#include <string>

// The machine's public IPv4 address as the world sees it: asked of the router (UPnP IGD,
// NAT-PMP) and, when the user names them, of a STUN server or an HTTP address page. The
// ways run side by side; the first answer wins. Nothing is contacted that the query does
// not name: the router only when AskRouter is set, third parties only when named.

struct TPublicAddressQuery {
    bool AskRouter = true;
    // The router's UPnP root description URL; empty: find the router by SSDP discovery.
    std::string IgdDescriptionUrl;
    std::string StunServer; // host[:port], empty: none
    std::string LookupUrl;  // http://..., empty: none
    // No answer within the bound: no address.
    std::chrono::milliseconds Bound{2000};
};

enum class TPublicAddressSource { Upnp, NatPmp, Stun, Http };

struct TPublicAddressResult {
    std::optional<std::string> Address;
    TPublicAddressSource Source = TPublicAddressSource::Upnp; // who gave Address
    // Without an address: why, one short English reason per way asked, joined by "; ".
    std::string Failure;
};

// Blocks for at most the query's bound (plus scheduling noise) and returns the first
// address found. The ways that have not answered by then go on in threads of their own,
// which end by their own time-outs and touch nothing of the caller's.
TPublicAddressResult FindPublicAddress(const TPublicAddressQuery& query);

// FindPublicAddress on a thread of its own; the future finishes within the bound.
QFuture<TPublicAddressResult> FindPublicAddressAsync(TPublicAddressQuery query);

// Whether the query asks anything at all.
bool AsksAnything(const TPublicAddressQuery& query);
