/*
 * Writes and reads the watch's hand-over value: the address alone, or the address, one space and
 * the name of the way.
 */
#include "app/core/address_hand_over.h"

#include "net/discovery/address_kind.h"

std::string HandOverText(const TAddressEntry& entry) {
    if (!entry.Origin.PublicSource)
        return entry.Address;
    return entry.Address + " " + PublicAddressSourceName(*entry.Origin.PublicSource);
}

std::optional<TAddressEntry> HandedAddress(const std::string& text) {
    const size_t space = text.find(' ');
    TAddressEntry entry;
    entry.Address = text.substr(0, space);
    if (!ClassifyAddress(entry.Address))
        return std::nullopt;
    if (space == std::string::npos)
        return entry;
    const std::string way = text.substr(space + 1);
    for (const TPublicAddressSource source :
         {TPublicAddressSource::Upnp, TPublicAddressSource::NatPmp, TPublicAddressSource::Stun,
          TPublicAddressSource::Http}) {
        if (way == PublicAddressSourceName(source)) {
            entry.Origin.PublicSource = source;
            return entry;
        }
    }
    return std::nullopt;
}
