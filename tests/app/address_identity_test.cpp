// The remembered choice of the address list: what an entry is (router, or an interface's
// address by name, family and kind), and the session selecting by it when the list changes.
#include "app/core/address_hand_over.h"
#include "app/core/address_identity.h"
#include "app/core/publish_session.h"
#include "framework/application_dir.h"
#include "net/ftp.h"
#include "settings/address_settings.h"
#include "settings/transfer_settings.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

// The hand-over rows carry an optional address through addColumn and QFETCH, which need the type
// registered as a Qt metatype.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// An entry found on an interface: its origin has no public-address source, only the interface's
// name, so EntryIdentity names it by interface, family, kind and address.
TAddressEntry Local(std::string address, std::string interfaceName) {
    return {std::move(address), {std::nullopt, std::move(interfaceName)}};
}
// A router's public address: the origin's source is set and there is no interface name, which
// makes the identity the bare word router whatever the address is.
TAddressEntry Public(std::string address) {
    return {std::move(address), {TPublicAddressSource::NatPmp, {}}};
}

TInterfaceAddress Interface(int index, std::string name, std::string text) {
    TInterfaceAddress entry;
    entry.InterfaceIndex = index;
    entry.InterfaceName = std::move(name);
    entry.InterfaceUp = true;
    entry.Carrier = true;
    entry.IPv6 = text.find(':') != std::string::npos;
    entry.Text = std::move(text);
    return entry;
}

using TEntries = std::vector<TAddressEntry>;

} // namespace

class AddressIdentityTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives an entry and the identity text expected for it. A local entry without an
    // interface name, such as one from the host name lookup, gets the empty identity.
    void identity_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("identity");
        QTest::newRow("router") << "203.0.113.7"
                                << "" << true << "router";
        QTest::newRow("IPv6 global")
            << "2001:db8::10"
            << "eth0" << false << "interface eth0 IPv6 global 2001:db8::10";
        QTest::newRow("IPv4 private")
            << "192.168.1.5"
            << "wlan0" << false << "interface wlan0 IPv4 private 192.168.1.5";
        QTest::newRow("unique-local")
            << "fd00::5"
            << "eth0" << false << "interface eth0 IPv6 unique-local fd00::5";
        QTest::newRow("host name's address") << "192.0.2.10"
                                             << "" << false << "";
    }
    // Builds a public or local entry as the row says; QTEST compares its identity with the row's
    // identity column.
    void identity() {
        QFETCH(QString, address);
        QFETCH(QString, interfaceName);
        QFETCH(bool, isPublic);
        const TAddressEntry entry = isPublic
                                        ? Public(address.toStdString())
                                        : Local(address.toStdString(), interfaceName.toStdString());
        QTEST(QString::fromStdString(EntryIdentity(entry)), "identity");
    }

    // The same entry is found wherever it now is; an address that changed within its
    // interface, family and kind is the same choice (a new SLAAC prefix); another kind or
    // interface is not.
    void rowOfIdentity_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("row");
        // In the list of rowOfIdentity, docker0's entry comes first and pushes eth0's entries
        // down, so 2001:db8::10 is now at row 3, not at row 2.
        QTest::newRow("moved down by a new interface")
            << "interface eth0 IPv6 global 2001:db8::10" << 3;
        // Same interface, family and kind with another address: it still matches row 3, because
        // fd00::5 at row 2 is unique-local, not global.
        QTest::newRow("renumbered") << "interface eth0 IPv6 global 2001:db8::99" << 3;
        // The public entry is last in the list, at row 4.
        QTest::newRow("router") << "router" << 4;
        // -1 means no entry matches, both for an interface that is gone and for the empty
        // identity.
        QTest::newRow("interface gone") << "interface wlan0 IPv4 private 192.168.1.5" << -1;
        QTest::newRow("no identity") << "" << -1;
    }
    void rowOfIdentity() {
        QFETCH(QString, identity);
        // The list as it reads after the change: docker0, then eth0's IPv4, unique-local and
        // global addresses, then the router's entry.
        const TEntries entries{Local("172.17.0.1", "docker0"), Local("192.168.1.5", "eth0"),
                               Local("fd00::5", "eth0"), Local("2001:db8::10", "eth0"),
                               Public("203.0.113.7")};
        QTEST(RowOfIdentity(entries, identity.toStdString()), "row");
    }

    // HandedAddress parses a hand-over text. A bare address is a local entry, and an address
    // followed by NAT-PMP is a public one. An unknown way or text without an address gives
    // nothing.
    void handOver_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<std::string>>("address");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("local") << "192.0.2.10" << std::optional<std::string>("192.0.2.10") << false;
        QTest::newRow("public") << "203.0.113.7 NAT-PMP"
                                << std::optional<std::string>("203.0.113.7") << true;
        QTest::newRow("unknown way")
            << "203.0.113.7 carrier pigeon" << std::optional<std::string>() << false;
        QTest::newRow("no address") << "???" << std::optional<std::string>() << false;
    }
    void handOver() {
        QFETCH(QString, text);
        QFETCH(std::optional<std::string>, address);
        QFETCH(bool, isPublic);
        // Where parsing succeeds, HandOverText must give back the same text, so the two functions
        // are checked as a round trip.
        const std::optional<TAddressEntry> entry = HandedAddress(text.toStdString());
        QCOMPARE(entry ? std::optional(entry->Address) : std::nullopt, address);
        if (entry) {
            QCOMPARE(entry->Origin.PublicSource.has_value(), isPublic);
            QCOMPARE(QString::fromStdString(HandOverText(*entry)), text);
        }
    }

    // A bridge that comes up ahead of the chosen interface changes the list's positions, not
    // the choice; the router's entry as the choice asks for the public address and takes it
    // (nothing when the lookup finds none).
    void sessionSelectsByTheRememberedChoice_data() {
        QTest::addColumn<QString>("chosenEntry");
        QTest::addColumn<bool>("routerAnswers");
        QTest::addColumn<std::optional<std::string>>("published");
        QTest::addColumn<int>("lookups");
        // With no remembered entry only AddressIndex decides: index 1 now falls on 192.168.1.5.
        QTest::newRow("by position only")
            << "" << true << std::optional<std::string>("192.168.1.5") << 0;
        QTest::newRow("the interface's address")
            << "interface eth0 IPv6 global 2001:db8::10" << true
            << std::optional<std::string>("2001:db8::10") << 0;
        QTest::newRow("the router's address")
            << "router" << true << std::optional<std::string>("203.0.113.7") << 1;
        QTest::newRow("the router's address, not found")
            << "router" << false << std::optional<std::string>() << 1;
        QTest::newRow("an interface that is gone") << "interface wlan0 IPv4 private 192.168.1.5"
                                                   << true << std::optional<std::string>() << 0;
    }
    void sessionSelectsByTheRememberedChoice() {
        QFETCH(QString, chosenEntry);
        QFETCH(bool, routerAnswers);
        QFETCH(std::optional<std::string>, published);
        QFETCH(int, lookups);
        // The session needs an FTP component and the transfer settings, and it reads AddressIndex
        // from those settings.
        T_FTP ftp{nullptr};
        TTransferSettings transfer;
        transfer.AddressIndex = 1; // 2001:db8::10 before the bridge came up
        TPublishSession session(ftp, transfer);
        session.ListInterfaces = [] {
            return std::optional(std::vector{
                Interface(1, "lo", "127.0.0.1"), Interface(2, "docker0", "10.0.0.2"),
                Interface(3, "eth0", "192.168.1.5"), Interface(3, "eth0", "2001:db8::10")});
        };
        // Counts the lookups, so the rows can require exactly one for the router's choice and none
        // for the others.
        int asked = 0;
        session.LookUpPublicAddress = [&](TPublicAddressQuery) {
            ++asked;
            // The promise is finished before its future is returned, so the session finds the
            // answer already there.
            QPromise<TPublicAddressResult> promise;
            promise.start();
            TPublicAddressResult result;
            if (routerAnswers) {
                result.Address = "203.0.113.7";
                result.Source = TPublicAddressSource::NatPmp;
                result.Answers = {{TPublicAddressSource::NatPmp, "203.0.113.7"}};
            } else {
                // An answer with no address: the router's choice then publishes nothing rather
                // than falling back to another entry.
                result.Failure = "test: none";
            }
            promise.addResult(result);
            promise.finish();
            return promise.future();
        };
        TAddressSettings settings;
        settings.ChosenEntry = chosenEntry.toStdString();
        const std::optional<TAddressEntry> entry = session.AddressToPublish(settings);
        // A dash stands for no entry, so that a missing address and an expected nothing compare
        // equal as text.
        QCOMPARE(QString::fromStdString(entry ? entry->Address : "-"),
                 QString::fromStdString(published.value_or("-")));
        QCOMPARE(asked, lookups);
    }

    // The user's choice is remembered by what the entry is, beside its position.
    void userChoiceIsRemembered() {
        // Saves go under the application directory, so the test points it at a temporary one. The
        // old directory is restored before any QCOMPARE can return early.
        QTemporaryDir directory;
        const std::string previousDirectory = ApplicationDirectory();
        SetApplicationDirectory(directory.path().toStdString() + "/");
        T_FTP ftp{nullptr};
        TTransferSettings transfer;
        TPublishSession session(ftp, transfer);
        session.ListInterfaces = [] {
            return std::optional(std::vector{Interface(3, "eth0", "192.168.1.5"),
                                             Interface(3, "eth0", "2001:db8::10")});
        };
        session.RefreshAddresses({}, false);
        session.ApplyAddressIndex(1, true); // typed into the index box
        // Reads back what ApplyAddressIndex wrote into the temporary settings file.
        const TAddressSettings saved = LoadAddressSettings();
        SetApplicationDirectory(previousDirectory);
        // The choice is saved as an identity beside the position, so it can be found again after
        // the list changes.
        QCOMPARE(saved.ChosenEntry, std::string("interface eth0 IPv6 global 2001:db8::10"));
        QCOMPARE(transfer.AddressIndex, 1);
    }
};

// Registers the test class through support/test_registry.h.
ORVANE_TEST(AddressIdentityTest)
#include "address_identity_test.moc"
