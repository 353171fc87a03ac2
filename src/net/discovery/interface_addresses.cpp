/*
 * Reads the machine's interfaces and addresses from the kernel over an rtnetlink socket. From them
 * it picks the addresses to publish and tells whether an IPv4 address is on one of the machine's
 * subnets. InterfaceAddresses runs two dumps on one socket, links first, so that each address can
 * then be joined by index to its interface's name, up flag and carrier flag. TNetlinkSocket sends
 * each dump request with a new sequence number and feeds every matching reply to a callback. That
 * callback parses it into a map of links or a list of addresses. PublishableAddresses and
 * OnLinkIPv4 only read the resulting list.
 */
#include "net/discovery/interface_addresses.h"

#include "net/discovery/address_kind.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A dump of a large machine fits in a few dozen messages; the bound only stops a kernel
// that never sends NLMSG_DONE.
constexpr int MaxReceives = 4096;

class TNetlinkSocket {
public:
    // A one-second SO_RCVTIMEO makes recv fail with EAGAIN when the kernel stays silent, so Dump
    // returns false instead of blocking.
    TNetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ < 0)
            return;
        const timeval timeout{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~TNetlinkSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TNetlinkSocket(const TNetlinkSocket&) = delete;
    TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;

    // Sends a dump request of the given type and hands every answering message to
    // onMessage. Returns false when the dump does not complete.
    bool Dump(uint16_t type, unsigned char family,
              const std::function<void(const nlmsghdr&)>& onMessage) {
        if (fd_ < 0)
            return false;
        struct {
            nlmsghdr header;
            rtgenmsg body;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // A fresh sequence number per dump lets the loop below skip replies to an earlier request.
        request.header.nlmsg_seq = ++sequence_;
        request.body.rtgen_family = family;
        if (Retry([&] { return ::send(fd_, &request, sizeof request, 0); }) < 0)
            return false;

        // One recv may carry several messages; the alignment lets the buffer be read as nlmsghdr.
        alignas(nlmsghdr) char buffer[32768];
        for (int receives = 0; receives < MaxReceives; ++receives) {
            const ssize_t length = Retry([&] { return ::recv(fd_, buffer, sizeof buffer, 0); });
            // Zero, a time-out or any other error ends the dump as incomplete.
            if (length <= 0)
                return false;
            auto remaining = static_cast<unsigned int>(length);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
                 NLMSG_OK(message, remaining); message = NLMSG_NEXT(message, remaining)) {
                if (message->nlmsg_seq != sequence_)
                    continue;
                if (message->nlmsg_type == NLMSG_DONE)
                    return true;
                if (message->nlmsg_type == NLMSG_ERROR)
                    return false;
                onMessage(*message);
            }
        }
        return false;
    }

private:
    // Repeats a system call interrupted by a signal (EINTR), returning the first other result.
    template <typename Call> static ssize_t Retry(Call call) {
        ssize_t result;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result;
    }

    int fd_;
    uint32_t sequence_ = 0;
};

struct TLink {
    std::string Name;
    bool Up = false;
    bool Carrier = false;
};

// RTM_NEWLINK: the interface's name, whether it is up and whether it has carrier.
void ParseLinkMessage(const nlmsghdr& message, std::map<int, TLink>& links) {
    if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    // operator[] creates the entry, so a link message without a name still records its flags.
    TLink& link = links[info->ifi_index];
    link.Up = (info->ifi_flags & IFF_UP) != 0;
    link.Carrier = (info->ifi_flags & IFF_LOWER_UP) != 0;
    int length = static_cast<int>(IFLA_PAYLOAD(&message));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        // strnlen bounds the name by the attribute's payload, stopping at the terminating NUL when
        // there is one.
        if (attribute->rta_type == IFLA_IFNAME)
            link.Name.assign(
                static_cast<const char*>(RTA_DATA(attribute)),
                strnlen(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute)));
    }
}

// RTM_NEWADDR: one address with its flags. IPv4 takes IFA_LOCAL (on a point-to-point link
// IFA_ADDRESS is the peer's); IPv6 has IFA_ADDRESS only. IFA_FLAGS, when present, holds all
// 32 flag bits, of which ifa_flags has only the low eight.
std::optional<TInterfaceAddress> ParseAddressMessage(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
        return std::nullopt;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6)
        return std::nullopt;
    // Attributes shorter than 4 or 16 bytes are ignored, so inet_ntop never reads past one.
    const size_t addressLength = info->ifa_family == AF_INET ? 4 : 16;
    TInterfaceAddress result;
    result.InterfaceIndex = static_cast<int>(info->ifa_index);
    result.IPv6 = info->ifa_family == AF_INET6;
    result.Flags = info->ifa_flags;
    result.PrefixLength = info->ifa_prefixlen;
    const void* address = nullptr;
    const void* local = nullptr;
    int length = static_cast<int>(IFA_PAYLOAD(&message));
    for (const rtattr* attribute = IFA_RTA(info); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const size_t payload = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == IFA_ADDRESS && payload >= addressLength)
            address = RTA_DATA(attribute);
        else if (attribute->rta_type == IFA_LOCAL && payload >= addressLength)
            local = RTA_DATA(attribute);
        else if (attribute->rta_type == IFA_FLAGS && payload >= sizeof(uint32_t))
            std::memcpy(&result.Flags, RTA_DATA(attribute), sizeof(uint32_t));
    }
    const void* chosen = !result.IPv6 && local != nullptr ? local : address;
    // A message carrying neither address attribute yields no entry.
    if (chosen == nullptr)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(info->ifa_family, chosen, text, sizeof text) == nullptr)
        return std::nullopt;
    result.Text = text;
    return result;
}

} // namespace

std::optional<std::vector<TInterfaceAddress>> InterfaceAddresses() {
    TNetlinkSocket socket;
    std::map<int, TLink> links;
    if (!socket.Dump(RTM_GETLINK, AF_UNSPEC,
                     [&](const nlmsghdr& message) { ParseLinkMessage(message, links); }))
        return std::nullopt;
    std::vector<TInterfaceAddress> addresses;
    if (!socket.Dump(RTM_GETADDR, AF_UNSPEC, [&](const nlmsghdr& message) {
            if (std::optional<TInterfaceAddress> address = ParseAddressMessage(message))
                addresses.push_back(std::move(*address));
        }))
        return std::nullopt;
    for (TInterfaceAddress& address : addresses) {
        const auto link = links.find(address.InterfaceIndex);
        // An address whose index had no link message keeps InterfaceUp and Carrier false, so both
        // functions below skip it.
        if (link != links.end()) {
            address.InterfaceName = link->second.Name;
            address.InterfaceUp = link->second.Up;
            address.Carrier = link->second.Carrier;
        }
    }
    // The kernel dumps IPv4 before IPv6; within a family it goes by interface, but a
    // stable sort keeps that order whatever the kernel does.
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const TInterfaceAddress& a, const TInterfaceAddress& b) {
                         return a.InterfaceIndex < b.InterfaceIndex;
                     });
    return addresses;
}

std::vector<std::string> PublishableAddresses(const std::vector<TInterfaceAddress>& addresses) {
    constexpr uint32_t Transient =
        IFA_F_TEMPORARY | IFA_F_DEPRECATED | IFA_F_TENTATIVE | IFA_F_DADFAILED;
    std::vector<std::string> ipv4;
    std::vector<std::string> loopback;
    std::vector<std::string> ipv6;
    for (const TInterfaceAddress& address : addresses) {
        // An interface that is down or without carrier contributes nothing, whatever its
        // addresses.
        if (!address.InterfaceUp || !address.Carrier)
            continue;
        const std::optional<TAddressKind> kind = ClassifyAddress(address.Text);
        if (!kind)
            continue;
        // Addresses ClassifyAddress does not recognise were dropped above; an IPv4 one goes to the
        // loopback list or the main list by its kind.
        if (!address.IPv6) {
            (*kind == TAddressKind::Loopback ? loopback : ipv4).push_back(address.Text);
        } else if ((*kind == TAddressKind::GlobalIPv6 || *kind == TAddressKind::UniqueLocalIPv6) &&
                   (address.Flags & Transient) == 0) {
            ipv6.push_back(address.Text);
        }
    }
    ipv4.insert(ipv4.end(), ipv6.begin(), ipv6.end());
    // IPv6 addresses follow all IPv4 ones. Loopback ones are returned only when both lists are
    // empty, so a machine with only global IPv6 offers those.
    return ipv4.empty() ? loopback : ipv4;
}

bool OnLinkIPv4(const std::string& address, const std::vector<TInterfaceAddress>& addresses) {
    in_addr wanted{};
    // The address must be a dotted quad that is not loopback; anything else gives false.
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1 ||
        ClassifyAddress(address) == TAddressKind::Loopback)
        return false;
    for (const TInterfaceAddress& own : addresses) {
        in_addr network{};
        // Prefix lengths outside 1 to 32 are skipped, which keeps the shift below between 0 and 31
        // bits.
        if (own.IPv6 || !own.InterfaceUp || !own.Carrier || own.PrefixLength <= 0 ||
            own.PrefixLength > 32 || inet_pton(AF_INET, own.Text.c_str(), &network) != 1 ||
            ClassifyAddress(own.Text) == TAddressKind::Loopback)
            continue;
        const uint32_t mask = ~uint32_t{0} << (32 - own.PrefixLength);
        if ((ntohl(wanted.s_addr) & mask) == (ntohl(network.s_addr) & mask))
            return true;
    }
    return false;
}
