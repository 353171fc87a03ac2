#include "app/core/address_labels.h"

namespace {

struct TKindNames {
    const char* Window; // UTF-8
    const char* English;
};

TKindNames KindNames(std::optional<TAddressKind> kind) {
    if (!kind)
        return {"アドレスではありません", "not an address"};
    switch (*kind) {
    case TAddressKind::PublicIPv4:
        return {"グローバル IPv4 アドレス", "public IPv4 address"};
    case TAddressKind::PrivateIPv4:
        return {"プライベート アドレス (RFC 1918)", "private address, RFC 1918"};
    case TAddressKind::SharedIPv4:
        return {"共有アドレス (CGNAT, 100.64.0.0/10)", "shared address, CGNAT 100.64.0.0/10"};
    case TAddressKind::Loopback:
        return {"ループバック アドレス", "loopback address"};
    case TAddressKind::LinkLocal:
        return {"リンクローカル アドレス", "link-local address"};
    case TAddressKind::GlobalIPv6:
        return {"IPv6 グローバル アドレス", "global IPv6 address"};
    case TAddressKind::UniqueLocalIPv6:
        return {"IPv6 ユニークローカル アドレス", "unique-local IPv6 address"};
    case TAddressKind::DsLiteIPv4:
        return {"DS-Lite のアドレス (192.0.0.0/24)", "DS-Lite address, 192.0.0.0/24"};
    case TAddressKind::BenchmarkIPv4:
        return {"ベンチマーク用アドレス (198.18.0.0/15)", "benchmarking address, 198.18.0.0/15"};
    case TAddressKind::Other:
        break;
    }
    return {"特殊用途のアドレス", "special-purpose address"};
}

bool RouterSource(TPublicAddressSource source) {
    return source == TPublicAddressSource::Upnp || source == TPublicAddressSource::NatPmp;
}

} // namespace

QString AddressLabel(const std::string& address, const TAddressOrigin& origin) {
    const std::optional<TAddressKind> kind = ClassifyAddress(address);
    const QString kindName = QString::fromUtf8(KindNames(kind).Window);
    if (!origin.PublicSource)
        return kindName;
    const QString source = QString::fromLatin1(PublicAddressSourceName(*origin.PublicSource));
    QString label = RouterSource(*origin.PublicSource)
                        ? QStringLiteral("ルーターの公開アドレス (%1)").arg(source)
                        : QStringLiteral("%1 で調べた公開アドレス").arg(source);
    // A router behind another NAT reports a private or shared address: say so.
    if (kind != TAddressKind::PublicIPv4)
        label += QStringLiteral(", ") + kindName;
    return label;
}

std::string AddressLabelText(const std::string& address, const TAddressOrigin& origin) {
    const std::optional<TAddressKind> kind = ClassifyAddress(address);
    const std::string kindName = KindNames(kind).English;
    if (!origin.PublicSource)
        return kindName;
    const std::string source = PublicAddressSourceName(*origin.PublicSource);
    std::string label = RouterSource(*origin.PublicSource) ? "router's public address, " + source
                                                           : "public address reported by " + source;
    if (kind != TAddressKind::PublicIPv4)
        label += ", " + kindName;
    return label;
}

bool ReachableAddress(const std::string& address) {
    const std::optional<TAddressKind> kind = ClassifyAddress(address);
    return kind && ReachableFromInternet(*kind);
}

QString UnreachableWarning(const std::string& address, const TAddressOrigin& origin) {
    return QStringLiteral("警告: %1 には外部から届きません (%2)")
        .arg(QString::fromStdString(address), AddressLabel(address, origin));
}

std::string UnreachableWarningText(const std::string& address, const TAddressOrigin& origin) {
    return "warning: " + address + " cannot be reached from the Internet (" +
           AddressLabelText(address, origin) + ")";
}

QString DisagreementLabel(const TPublicAddressResult& result) {
    if (DisagreementText(result).empty())
        return {};
    QString answers;
    for (const TPublicAddressAnswer& answer : result.Answers)
        answers += (answers.isEmpty() ? QString() : QStringLiteral(", ")) +
                   QString::fromLatin1(PublicAddressSourceName(answer.Source)) +
                   QStringLiteral(": ") + QString::fromStdString(answer.Address);
    return QStringLiteral("公開アドレスが食い違います (%1): %2 (%3) を使います")
        .arg(answers, QString::fromStdString(*result.Address),
             QString::fromLatin1(PublicAddressSourceName(result.Source)));
}
