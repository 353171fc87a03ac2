#pragma once

#include "net/discovery/public_address.h"

#include <string>

// How the address list finds the public address, and what an unattended run does with an
// address that visitors cannot reach: section [Address] of Orvane.INI. Every key is
// optional; a settings file without the section behaves as before.
struct TAddressSettings {
    // PublicAddress=0 turns every public-address lookup off.
    bool Discovery = true;
    // SelectPublic=1: the selection follows the public address, wherever it is in the list,
    // and every refresh (the first show and unattended runs too) asks for it.
    bool SelectPublic = false;
    // RefuseUnreachable=1: an unattended run refuses to publish an address that visitors
    // cannot reach (loopback, link-local, private, shared) and ends with a failure status.
    bool RefuseUnreachable = false;
    // Router=0: with a STUN server or a lookup URL named, the router is not asked.
    bool Router = true;
    // IgdUrl: the router's UPnP root description, skipping SSDP discovery.
    std::string IgdUrl;
    // StunServer (host[:port]) and LookupUrl (http://...): third parties, asked only when set.
    std::string StunServer;
    std::string LookupUrl;
    // [Def] SetIpEntry: what the chosen entry of the address list is (address_identity.h),
    // written beside SetIpNo; empty: the choice is the position alone.
    std::string ChosenEntry;
};

// Reads [Address] of the settings file (SettingsFilePath()); missing keys give the defaults
// above, a flag is set by any non-zero number.
TAddressSettings LoadAddressSettings();

// The public-address lookup that the settings ask for: the router (unless Router=0 and a
// service is named), and the third parties they name.
TPublicAddressQuery PublicAddressQueryFor(const TAddressSettings& settings);

// Writes [Def] SetIpEntry (see ChosenEntry).
void SaveChosenEntry(const std::string& identity);

// Writes [Address] SelectPublic (1 or 0).
void SaveSelectPublic(bool selectPublic);
