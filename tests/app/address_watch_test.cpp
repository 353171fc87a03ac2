// The address watch's decisions with a scripted world: which address it takes, when it
// publishes, how it backs off after failures and that a final status (a refused log-in, not
// configured yet) stops it.
#include "app/cli/address_watch.h"
#include "app/cli/headless_run.h"
#include "app/core/publish_session.h"
#include "framework/application_dir.h"
#include "net/ftp.h"
#include "settings/address_settings.h"
#include "settings/ini_file.h"
#include "settings/transfer_settings.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <algorithm>
#include <tuple>

using namespace std::chrono_literals;
using address_watch::BackoffAfter;
using address_watch::RunWatch;

namespace {

using TAddresses = std::vector<std::string>;

// One look per round: the address each round sees and the status each publish gives. The
// world records every publish and wait; the watch ends when the script runs out.
struct TScriptedWorld {
    std::vector<std::optional<std::string>> addressPerRound;
    std::vector<int> publishStatuses; // consumed in order; 0 when exhausted
    std::string published;            // the record's open-page address
    size_t round = 0;
    std::vector<std::string> publishes;
    std::vector<std::chrono::seconds> waits;
    std::vector<std::string> log;
    struct TNotification {
        std::string summary;
        std::string body;
        uint32_t replacesId;
    };
    std::vector<TNotification> notifications;
    uint32_t lastNotificationId = 0;

    address_watch::TWatchSeams Seams() {
        address_watch::TWatchSeams seams;
        seams.CurrentAddress = [this] { return addressPerRound.at(round); };
        seams.LastPublishedAddress = [this] { return published; };
        seams.Publish = [this] {
            const std::string address = *addressPerRound.at(round);
            const size_t n = publishes.size();
            publishes.push_back(address);
            const int status = n < publishStatuses.size() ? publishStatuses[n] : 0;
            // The child run's record: the page went out with the address (also with 3 and 4).
            if (status == 0 || status == PublishedWithFailureExitStatus ||
                status == PublishedButNotServedExitStatus)
                published = address;
            return status;
        };
        seams.Wait = [this](std::chrono::seconds wait) {
            waits.push_back(wait);
            return ++round < addressPerRound.size();
        };
        seams.Log = [this](const std::string& line) { log.push_back(line); };
        // As a notification service answers: a replaced notification keeps its id.
        seams.Notify = [this](const std::string& summary, const std::string& body,
                              uint32_t replacesId) {
            const uint32_t id = replacesId != 0 ? replacesId : ++lastNotificationId;
            notifications.push_back({summary, body, replacesId});
            return id;
        };
        seams.LastFailure = [this] { return "reason " + std::to_string(publishes.size()); };
        return seams;
    }
};

} // namespace

Q_DECLARE_METATYPE(TAddresses)
Q_DECLARE_METATYPE(std::optional<std::string>)

class AddressWatchTest : public QObject {
    Q_OBJECT
private slots:
    // As the window's first show: the remembered entry, else the first; a negative index is
    // 0; the public address when the settings want it selected, and then nothing when the
    // router finds none (the machine's private address must not go out in its place).
    void choosesTheAddressTheWindowWould_data() {
        QTest::addColumn<TAddresses>("addresses");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("selectPublic");
        QTest::addColumn<std::optional<std::string>>("publicAddress");
        QTest::addColumn<std::optional<std::string>>("chosen");
        const TAddresses two{"192.0.2.1", "198.51.100.2"};
        const std::optional<std::string> none;
        const std::optional<std::string> router("203.0.113.9");
        QTest::newRow("index 0") << two << 0 << false << router
                                 << std::optional<std::string>("192.0.2.1");
        QTest::newRow("index 1") << two << 1 << false << router
                                 << std::optional<std::string>("198.51.100.2");
        QTest::newRow("past the end")
            << two << 2 << false << none << std::optional<std::string>("192.0.2.1");
        QTest::newRow("negative") << two << -3 << false << none
                                  << std::optional<std::string>("192.0.2.1");
        QTest::newRow("empty list") << TAddresses{} << 0 << false << none << none;
        QTest::newRow("public address wanted") << two << 1 << true << router << router;
        QTest::newRow("public address not found") << two << 0 << true << none << none;
    }
    void choosesTheAddressTheWindowWould() {
        QFETCH(TAddresses, addresses);
        QFETCH(int, index);
        QFETCH(bool, selectPublic);
        QFETCH(std::optional<std::string>, publicAddress);
        QFETCH(std::optional<std::string>, chosen);
        T_FTP ftp{nullptr};
        TTransferSettings transfer;
        transfer.AddressIndex = index;
        TPublishSession session(ftp, transfer);
        // The machine's addresses through the test seam: no interface and no resolver asked.
        QTemporaryDir seam;
        QFile list(seam.filePath(QStringLiteral("addresses")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (const std::string& address : addresses)
            list.write(QByteArray::fromStdString(address + "\n"));
        list.close();
        qputenv("ORVANE_TEST_ADDRESSES", list.fileName().toLocal8Bit());
        session.ListInterfaces = {};
        int lookups = 0;
        session.LookUpPublicAddress = [&](TPublicAddressQuery) {
            ++lookups;
            QPromise<TPublicAddressResult> promise;
            promise.start();
            promise.addResult(TPublicAddressResult{
                publicAddress, TPublicAddressSource::Upnp, publicAddress ? "" : "test: none", {}});
            promise.finish();
            return promise.future();
        };
        TAddressSettings settings;
        settings.SelectPublic = selectPublic;
        QTemporaryDir directory;
        const std::string previousDirectory = ApplicationDirectory();
        SetApplicationDirectory(directory.path().toStdString() + "/");
        const std::optional<TAddressEntry> entry = session.AddressToPublish(settings);
        const std::optional<std::string> address =
            entry ? std::optional(entry->Address) : std::nullopt;
        SetApplicationDirectory(previousDirectory);
        qunsetenv("ORVANE_TEST_ADDRESSES");
        QCOMPARE(address, chosen);
        QCOMPARE(lookups, selectPublic ? 1 : 0);
        // Nothing is stored (Def/SetIpNo included): the watch only looks.
        QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A lookup that finishes without an answer (its thread gave up) finds no public address:
    // nothing is chosen, as when the router answers that it has none.
    void aLookupWithoutAnAnswerChoosesNothing() {
        T_FTP ftp{nullptr};
        TTransferSettings transfer;
        TPublishSession session(ftp, transfer);
        // One machine address through the test seam, which must not go out in its place.
        QTemporaryDir directory;
        QFile list(directory.filePath(QStringLiteral("addresses")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("192.0.2.1\n");
        list.close();
        qputenv("ORVANE_TEST_ADDRESSES", list.fileName().toLocal8Bit());
        session.ListInterfaces = {};
        session.LookUpPublicAddress = [](TPublicAddressQuery) {
            QPromise<TPublicAddressResult> promise;
            promise.start();
            promise.finish();
            return promise.future();
        };
        TAddressSettings settings;
        settings.SelectPublic = true;
        const std::string previousDirectory = ApplicationDirectory();
        SetApplicationDirectory(directory.path().toStdString() + "/");
        const std::optional<TAddressEntry> entry = session.AddressToPublish(settings);
        SetApplicationDirectory(previousDirectory);
        qunsetenv("ORVANE_TEST_ADDRESSES");
        QVERIFY(!entry);
        QCOMPARE(session.Entries().size(), size_t(1));
    }

    void backOffDoublesUpToTheInterval_data() {
        QTest::addColumn<int>("intervalSeconds");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("5 minutes") << 300 << QList<int>{30, 60, 120, 240, 300, 300};
        QTest::newRow("1 minute") << 60 << QList<int>{30, 60, 60};
        QTest::newRow("shorter than the start") << 2 << QList<int>{2, 2, 2};
    }
    void backOffDoublesUpToTheInterval() {
        QFETCH(int, intervalSeconds);
        QFETCH(QList<int>, waits);
        for (int n = 1; n <= waits.size(); ++n)
            QCOMPARE(BackoffAfter(n, std::chrono::seconds(intervalSeconds)).count(), waits[n - 1]);
    }

    void publishesOncePerChangeOfTheAddress() {
        TScriptedWorld world;
        world.published = "192.0.2.1"; // published before the watch started
        world.addressPerRound = {"192.0.2.1",  "192.0.2.1",    "198.51.100.2", "198.51.100.2",
                                 std::nullopt, "198.51.100.2", "192.0.2.1"};
        QCOMPARE(RunWatch(300s, world.Seams()), 0);
        QCOMPARE(world.publishes, (std::vector<std::string>{"198.51.100.2", "192.0.2.1"}));
        QCOMPARE(world.waits, std::vector<std::chrono::seconds>(7, 300s));
    }

    void firstLookPublishesWhenNothingWasPublished() {
        TScriptedWorld world;
        world.addressPerRound = {"192.0.2.1", "192.0.2.1"};
        QCOMPARE(RunWatch(300s, world.Seams()), 0);
        QCOMPARE(world.publishes, std::vector<std::string>{"192.0.2.1"});
    }

    // Failures retry the same address after 30, 60, 120 s...; a success or an address that
    // is back to the published one ends the back-off.
    void failuresBackOffAndASuccessResetsIt() {
        TScriptedWorld world;
        world.published = "192.0.2.1";
        world.addressPerRound = {"192.0.2.9", "192.0.2.9", "192.0.2.9", "192.0.2.9",
                                 "192.0.2.8", "192.0.2.9", "192.0.2.7"};
        world.publishStatuses = {1, 124, 1, 0, 1, 1};
        QCOMPARE(RunWatch(300s, world.Seams()), 0);
        QCOMPARE(world.publishes.size(), size_t(6));
        QCOMPARE(world.waits,
                 (std::vector<std::chrono::seconds>{30s, 60s, 120s, 300s, 30s, 300s, 30s}));
        QVERIFY(world.log.at(1).find("status 1") != std::string::npos);
    }

    // Final statuses: retrying helps nobody until the user acts, so the watch stops.
    void aFinalStatusStopsTheWatch_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("log-in refused") << LoginRefusedExitStatus << "refused the log-in";
        QTest::newRow("not configured yet") << NotConfiguredExitStatus << "not configured yet";
    }
    void aFinalStatusStopsTheWatch() {
        QFETCH(int, status);
        QFETCH(QString, logged);
        TScriptedWorld world;
        world.addressPerRound = {"192.0.2.9", "192.0.2.9", "192.0.2.9"};
        world.publishStatuses = {1, status};
        QCOMPARE(RunWatch(300s, world.Seams()), status);
        QCOMPARE(world.publishes.size(), size_t(2));
        QCOMPARE(world.waits.size(), size_t(1));
        QVERIFY(QString::fromStdString(world.log.back()).contains(logged));
    }

    // Not configured at the start: the watch ends before it looks at any address.
    void notConfiguredStopsBeforeTheFirstLook() {
        TScriptedWorld world;
        world.addressPerRound = {"192.0.2.9"};
        address_watch::TWatchSeams seams = world.Seams();
        bool looked = false;
        seams.CurrentAddress = [&looked] {
            looked = true;
            return std::optional<std::string>("192.0.2.9");
        };
        seams.NotConfigured = [] { return std::optional<std::string>("no Orvane.INI"); };
        QCOMPARE(RunWatch(300s, seams), NotConfiguredExitStatus);
        QVERIFY(!looked);
        QVERIFY(world.publishes.empty());
        QVERIFY(world.waits.empty());
        QCOMPARE(world.log.front(), std::string("no Orvane.INI"));
    }

    // One notification per outage, replaced at each failed try and by "published again";
    // a success outside an outage tells nobody; a refused log-in says the watch stopped.
    void oneNotificationPerOutage() {
        TScriptedWorld world;
        world.published = "192.0.2.1";
        world.addressPerRound = {"192.0.2.5", "192.0.2.9", "192.0.2.9", "192.0.2.9",
                                 "192.0.2.9", "192.0.2.8", "192.0.2.8"};
        world.publishStatuses = {0, 1, 1, 124, 0, 1, LoginRefusedExitStatus};
        QCOMPARE(RunWatch(300s, world.Seams()), LoginRefusedExitStatus);
        const std::string notPublished = "The open page was not published";
        const std::vector<std::tuple<std::string, std::string, uint32_t>> expected{
            {notPublished, "reason 2\nNext try in 30 seconds.", 0},
            {notPublished, "reason 3\nNext try in 60 seconds.", 1},
            {notPublished, "reason 4\nNext try in 120 seconds.", 1},
            {"The open page is published again", "192.0.2.9 is published, after 3 failed tries.",
             1},
            {notPublished, "reason 6\nNext try in 30 seconds.", 0},
            {"The watch has stopped: check the user name and password in 設定",
             "reason 7\nThe server refused the log-in; start the watch again once they are "
             "corrected.",
             2},
        };
        QCOMPARE(world.notifications.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& [summary, body, replacesId] = expected[i];
            QCOMPARE(world.notifications[i].summary, summary);
            QCOMPARE(world.notifications[i].body, body);
            QCOMPARE(world.notifications[i].replacesId, replacesId);
        }
    }

    // A page that went out (status 3 or 4) is published as far as the record goes: the
    // watch says so, ends the outage and promises no retry; the same address is not
    // published again, and the next outage gets a notification of its own.
    void aPageThatWentOutIsNotRetried_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("logged");
        QTest::newRow("published, then failed")
            << PublishedWithFailureExitStatus
            << "The open page went out, but the run did not end cleanly"
            << "did not end cleanly (status 3)";
        QTest::newRow("not served as sent")
            << PublishedButNotServedExitStatus
            << "The open page went out, but the server does not serve it as sent"
            << "does not serve it as sent (status 4)";
    }
    void aPageThatWentOutIsNotRetried() {
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QString, logged);
        TScriptedWorld world;
        world.published = "192.0.2.1";
        world.addressPerRound = {"192.0.2.9", "192.0.2.9", "192.0.2.9", "192.0.2.8"};
        world.publishStatuses = {1, status, 1};
        QCOMPARE(RunWatch(300s, world.Seams()), 0);
        QCOMPARE(world.publishes,
                 (std::vector<std::string>{"192.0.2.9", "192.0.2.9", "192.0.2.8"}));
        QCOMPARE(world.waits, (std::vector<std::chrono::seconds>{30s, 300s, 300s, 30s}));
        const auto said = std::find_if(world.log.begin(), world.log.end(), [&](const auto& line) {
            return QString::fromStdString(line).contains(logged);
        });
        QVERIFY(said != world.log.end());
        QVERIFY2(said->find("next try") == std::string::npos, said->c_str());
        QCOMPARE(world.notifications.size(), size_t(3));
        QCOMPARE(QString::fromStdString(world.notifications[1].summary), summary);
        QCOMPARE(world.notifications[1].body,
                 std::string("reason 2\nThe watch publishes again when the address changes."));
        QCOMPARE(world.notifications[1].replacesId, 1u);
        QCOMPARE(world.notifications[2].body, std::string("reason 3\nNext try in 30 seconds."));
        QCOMPARE(world.notifications[2].replacesId, 0u);
    }

    void intervalFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("seconds");
        QTest::newRow("none") << QByteArray() << 300;
        QTest::newRow("minutes") << QByteArray("[Watch]\nIntervalMinutes=2\n") << 120;
        QTest::newRow("seconds win")
            << QByteArray("[Watch]\nIntervalMinutes=2\nIntervalSeconds=3\n") << 3;
        QTest::newRow("zero is unset") << QByteArray("[Watch]\nIntervalMinutes=0\n") << 300;
        QTest::newRow("negative is unset") << QByteArray("[Watch]\nIntervalSeconds=-1\n") << 300;
        QTest::newRow("not a number") << QByteArray("[Watch]\nIntervalMinutes=five\n") << 300;
    }
    void intervalFromTheSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(int, seconds);
        QTemporaryDir dir;
        QFile file(dir.filePath("Orvane.INI"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        QCOMPARE(address_watch::ReadInterval(file.fileName().toStdString()).count(), seconds);
    }

    // Each look reads Orvane.INI once, however many keys it asks for, and sees the file as it
    // is then: an entry chosen in the window between two looks is the next look's.
    void eachLookReadsTheSettingsOnceAndSeesTheirEdits() {
        QTemporaryDir directory;
        QFile list(directory.filePath("addresses"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("192.0.2.1\n198.51.100.2\n");
        list.close();
        qputenv("ORVANE_TEST_ADDRESSES", list.fileName().toLocal8Bit());
        const std::string previousDirectory = ApplicationDirectory();
        SetApplicationDirectory(directory.path().toStdString() + "/");
        const std::string settings = directory.filePath("Orvane.INI").toStdString();
        const auto look = [&](const QByteArray& ini) {
            QFile file(QString::fromStdString(settings));
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                return std::make_pair(std::string("not written"), uint64_t{0});
            file.close();
            const uint64_t before = TIniFile::FileLoads();
            const std::optional<TAddressEntry> entry =
                address_watch::CurrentChosenAddress(settings);
            return std::make_pair(entry ? entry->Address : std::string(),
                                  TIniFile::FileLoads() - before);
        };
        const auto first = look("[Def]\r\nSetIpNo=0\r\n[Address]\r\nPublicAddress=0\r\n");
        const auto second = look("[Def]\r\nSetIpNo=1\r\n[Address]\r\nPublicAddress=0\r\n");
        SetApplicationDirectory(previousDirectory);
        qunsetenv("ORVANE_TEST_ADDRESSES");
        QCOMPARE(first, std::make_pair(std::string("192.0.2.1"), uint64_t{1}));
        QCOMPARE(second, std::make_pair(std::string("198.51.100.2"), uint64_t{1}));
    }
};

ORVANE_TEST(AddressWatchTest)
#include "address_watch_test.moc"
