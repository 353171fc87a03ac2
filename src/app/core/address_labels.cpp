/*
 * Builds the text the address list shows for an entry. ClassifyAddress gives the address's kind,
 * and KindName turns that kind into a translated phrase. AddressLabel adds who reported a public
 * address. ReachableAddress and UnreachableWarning use the same classification to warn about
 * addresses that visitors cannot reach. DisagreementLabel lists every lookup answer when
 * DisagreementText is not empty. Every string goes through the "AddressLabels" context, so each
 * QT_TRANSLATE_NOOP literal is the key a translation file has to match.
 */
#include "app/core/address_labels.h"

#include <QCoreApplication>

namespace {

// Looks the text up at run time under the same "AddressLabels" context that the QT_TRANSLATE_NOOP
// marks use. Qt returns the Japanese source text when no translation is loaded.
QString Tr(const char* text) {
    return QCoreApplication::translate("AddressLabels", text);
}

// An empty optional means the address could not be classified, and it gets its own phrase. Other
// leaves the switch and gets the special-use phrase at the end.
QString KindName(std::optional<TAddressKind> kind) {
    if (!kind)
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "アドレスではありません"));
    switch (*kind) {
    case TAddressKind::PublicIPv4:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "グローバル IPv4 アドレス"));
    case TAddressKind::PrivateIPv4:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "プライベート アドレス (RFC 1918)"));
    case TAddressKind::SharedIPv4:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "共有アドレス (CGNAT, 100.64.0.0/10)"));
    case TAddressKind::Loopback:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "ループバック アドレス"));
    case TAddressKind::LinkLocal:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "リンクローカル アドレス"));
    case TAddressKind::GlobalIPv6:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "IPv6 グローバル アドレス"));
    case TAddressKind::UniqueLocalIPv6:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "IPv6 ユニークローカル アドレス"));
    case TAddressKind::DsLiteIPv4:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "DS-Lite のアドレス (192.0.0.0/24)"));
    case TAddressKind::BenchmarkIPv4:
        return Tr(QT_TRANSLATE_NOOP("AddressLabels", "ベンチマーク用アドレス (198.18.0.0/15)"));
    case TAddressKind::Other:
        break;
    }
    return Tr(QT_TRANSLATE_NOOP("AddressLabels", "特殊用途のアドレス"));
}

// UPnP and NAT-PMP answers come from the router itself, so their label reads as the router's
// address rather than as a lookup through a named service.
bool RouterSource(TPublicAddressSource source) {
    return source == TPublicAddressSource::Upnp || source == TPublicAddressSource::NatPmp;
}

} // namespace

// Without a PublicSource the label is the kind name alone. With one, the source name fills %1 of
// the router or service phrase. Any kind other than PublicIPv4 then appends ", " and the kind
// name. This includes GlobalIPv6 and an address that cannot be classified. For example, a router
// source whose address classifies as SharedIPv4 reads as the router phrase, then ", ", then the
// shared-address phrase.
QString AddressLabel(const std::string& address, const TAddressOrigin& origin) {
    const std::optional<TAddressKind> kind = ClassifyAddress(address);
    const QString kindName = KindName(kind);
    if (!origin.PublicSource)
        return kindName;
    // The source's name is inserted as Latin-1 text and is not translated.
    const QString source = QString::fromLatin1(PublicAddressSourceName(*origin.PublicSource));
    QString label =
        RouterSource(*origin.PublicSource)
            ? Tr(QT_TRANSLATE_NOOP("AddressLabels", "ルーターの公開アドレス (%1)")).arg(source)
            : Tr(QT_TRANSLATE_NOOP("AddressLabels", "%1 で調べた公開アドレス")).arg(source);
    // A router behind another NAT reports a private or shared address: say so.
    if (kind != TAddressKind::PublicIPv4)
        label += QStringLiteral(", ") + kindName;
    return label;
}

bool ReachableAddress(const std::string& address) {
    const std::optional<TAddressKind> kind = ClassifyAddress(address);
    return kind && ReachableFromInternet(*kind);
}

// Does not test reachability itself; callers decide with ReachableAddress. %1 is the address as
// given, and %2 is the full AddressLabel including its origin.
QString UnreachableWarning(const std::string& address, const TAddressOrigin& origin) {
    return Tr(QT_TRANSLATE_NOOP("AddressLabels", "警告: %1 には外部から届きません (%2)"))
        .arg(QString::fromStdString(address), AddressLabel(address, origin));
}

// Qt's toStdString gives UTF-8.
std::string UnreachableWarningText(const std::string& address, const TAddressOrigin& origin) {
    return UnreachableWarning(address, origin).toStdString();
}

// DisagreementText serves only as the test for a disagreement; the note itself is rebuilt here in
// the run's language. A non-empty DisagreementText is taken to mean that result.Address is set,
// because it is dereferenced below.
QString DisagreementLabel(const TPublicAddressResult& result) {
    if (DisagreementText(result).empty())
        return {};
    QString answers;
    // Each answer becomes "source: address", and a ", " goes before every answer except the first.
    for (const TPublicAddressAnswer& answer : result.Answers)
        answers += (answers.isEmpty() ? QString() : QStringLiteral(", ")) +
                   QString::fromLatin1(PublicAddressSourceName(answer.Source)) +
                   QStringLiteral(": ") + QString::fromStdString(answer.Address);
    return Tr(QT_TRANSLATE_NOOP("AddressLabels",
                                "公開アドレスが食い違います (%1): %2 (%3) を使います"))
        .arg(answers, QString::fromStdString(*result.Address),
             QString::fromLatin1(PublicAddressSourceName(result.Source)));
}
