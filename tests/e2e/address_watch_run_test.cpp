// `orvane watch` as its systemd unit runs it: no display, a temporary application directory,
// a real FTP server on 127.0.0.1, an interval of one second, inside the network namespace
// of run-in-netns.sh (for the fake router). The test changes the machine's
// address list (the ORVANE_TEST_ADDRESSES seam) under the running watch and counts the
// publishes through the AfterPublish command, which every child run starts once.
#include "support/address_fakes.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

using orvane_test::TAddressFake;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

// Appends one line per run: result, address, page, message.
const QByteArray CountingScript = R"(#!/bin/sh
printf '%s %s %s %s\n' "$ORVANE_RESULT" "$ORVANE_ADDRESS" "$ORVANE_PAGE" "$ORVANE_MESSAGE" >>"$1"
)";

class TWatchFixture {
public:
    TRealFtpServer server{TRealServerKind::PyFtpdlib};

    bool Prepare(QString* error) {
        if (!server.Start(error))
            return false;
        WriteFile("open.html", "<p>open %I</p>\r\n");
        WriteFile("count.sh", CountingScript);
        QFile::setPermissions(FilePath("count.sh"), QFile::ReadOwner | QFile::ExeOwner);
        WriteSettings(QString::fromStdString(server.Password()));
        return true;
    }

    void WriteSettings(const QString& password, const QString& extra = {},
                       int intervalSeconds = 1) {
        const QString ini =
            QStringLiteral(
                "[User]\r\nName=%1\r\nPassword=%2\r\n[FTP]\r\nPort=%3\r\n"
                "HostName=127.0.0.1\r\n[File]\r\nDirectory=upload\r\nRemoteFile=ip.html\r\n"
                "[Watch]\r\nIntervalSeconds=%4\r\n"
                "[Unattended]\r\nAfterPublish=%5 %6\r\n%7")
                .arg(QString::fromStdString(server.Username()), password)
                .arg(server.Port())
                .arg(intervalSeconds)
                .arg(FilePath("count.sh"), FilePath("runs.txt"), extra);
        WriteFile("Orvane.INI", ini.toUtf8());
    }

    // Replaces the address list as a whole, as the network stack changes an address.
    void SetAddresses(const QByteArray& lines) {
        QSaveFile file(FilePath("addresses.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        QVERIFY(file.commit());
    }

    QList<QByteArray> Runs() const {
        QList<QByteArray> lines = ReadFile("runs.txt").split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // Waits (bounded) until the runs reach `count`; then waits `settle` more intervals and
    // checks that no further run came.
    bool RunsReach(qsizetype count, int settleIntervals = 3) const {
        QDeadlineTimer deadline(30000);
        while (Runs().size() < count && !deadline.hasExpired())
            QThread::msleep(100);
        if (Runs().size() != count)
            return false;
        QThread::msleep(1000 * settleIntervals + 500);
        return Runs().size() == count;
    }

    // seamAddresses: the address list from addresses.txt; else the namespace's interfaces.
    void StartWatch(QProcess& process, bool seamAddresses = true) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert("ORVANE_DIR", dir_.path());
        environment.insert("HOME", dir_.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("home/config"));
        if (seamAddresses)
            environment.insert("ORVANE_TEST_ADDRESSES", FilePath("addresses.txt"));
        process.setProcessEnvironment(environment);
        process.start(ORVANE_EXECUTABLE, {"watch"});
    }

    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    QByteArray ReadFile(const QString& name) const {
        QFile file(FilePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(FilePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

// Ends the watch by its PID, as systemd stops the unit, and reaps it.
class TRunningWatch {
public:
    explicit TRunningWatch(QProcess& process) : process_(process) {}
    ~TRunningWatch() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

private:
    QProcess& process_;
};

// A veth pair in the namespace, the end with the address at the lowest free index so that
// its address heads the machine's address list; removed when the test ends.
class TScopedInterface {
public:
    bool Add(const QString& address) {
        added_ = Ip({"link", "add", Name, "index", "2", "type", "veth", "peer", "name", Peer,
                     "index", "3"});
        return added_ && Ip({"link", "set", Peer, "up"}) && Ip({"link", "set", Name, "up"}) &&
               Ip({"addr", "add", address, "dev", Name});
    }
    bool Remove() {
        const bool removed = !added_ || Ip({"link", "del", Name});
        added_ = !removed;
        return removed;
    }
    ~TScopedInterface() { Remove(); }

private:
    static constexpr const char* Name = "orvtest0";
    static constexpr const char* Peer = "orvtest1";
    static bool Ip(const QStringList& arguments) { return QProcess::execute("ip", arguments) == 0; }
    bool added_ = false;
};

} // namespace

class AddressWatchRunTest : public QObject {
    Q_OBJECT
private slots:
    void publishesOncePerAddressChangeAndStopsOnARefusedLogIn() {
        TWatchFixture fixture;
        QString error;
        QVERIFY2(fixture.Prepare(&error), qPrintable(error));
        fixture.SetAddresses("192.0.2.1\n");

        QProcess watch;
        const TRunningWatch running(watch);
        fixture.StartWatch(watch);
        QVERIFY(watch.waitForStarted(10000));

        // The first look publishes (nothing was published before), once.
        QVERIFY2(fixture.RunsReach(1), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(0), QByteArray("published 192.0.2.1 open "));
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 192.0.2.1</p>\r\n"));
        QVERIFY(fixture.ReadFile("LastPublish.txt").contains("OpenPageAddress=192.0.2.1\n"));

        // A new address: one publish. An address that only moves down the list while the
        // remembered entry (0) stays the same: none.
        fixture.SetAddresses("198.51.100.2\n192.0.2.1\n");
        QVERIFY2(fixture.RunsReach(2), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(1), QByteArray("published 198.51.100.2 open "));
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 198.51.100.2</p>\r\n"));
        fixture.SetAddresses("198.51.100.2\n192.0.2.77\n");
        QVERIFY2(fixture.RunsReach(2, 2), fixture.ReadFile("runs.txt").constData());

        // No address at all: nothing to publish, nothing tried.
        fixture.SetAddresses("");
        QVERIFY2(fixture.RunsReach(2, 2), fixture.ReadFile("runs.txt").constData());

        // The password goes wrong and the address changes: the server refuses the log-in
        // (530), and the watch stops with its own status instead of trying again.
        fixture.WriteSettings("wrong");
        fixture.SetAddresses("192.0.2.3\n");
        const bool stopped = watch.waitForFinished(30000);
        const QString log = QString::fromUtf8(watch.readAllStandardError());
        QVERIFY2(stopped, qPrintable(log + fixture.ReadFile("runs.txt")));
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 77);
        QVERIFY2(log.contains("refused the log-in"), qPrintable(log));
        QCOMPARE(fixture.Runs().size(), 3);
        QVERIFY2(fixture.Runs().at(2).startsWith("failed 192.0.2.3 open "),
                 fixture.Runs().at(2).constData());
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 198.51.100.2</p>\r\n"));
    }

    // Behind a router, with the selection following the public address: a new public
    // address is published once; while the router does not answer, nothing is (not the
    // machine's private address either).
    void followsTheRoutersPublicAddress() {
        QString why;
        QVERIFY2(orvane_test::InTestNetworkNamespace(&why), qPrintable(why));
        const QStringList router{"igd", "192.0.2.1", "5000"};
        auto fake = std::make_unique<TAddressFake>(router + QStringList{"198.51.100.7"});
        QVERIFY2(fake->Ready(), qPrintable(fake->Error()));
        TWatchFixture fixture;
        QString error;
        QVERIFY2(fixture.Prepare(&error), qPrintable(error));
        fixture.WriteSettings(QString::fromStdString(fixture.server.Password()),
                              "[Address]\r\nSelectPublic=1\r\n"
                              "IgdUrl=http://192.0.2.1:5000/rootDesc.xml\r\n");
        fixture.SetAddresses("192.0.2.10\n");

        QProcess watch;
        const TRunningWatch running(watch);
        fixture.StartWatch(watch);
        QVERIFY(watch.waitForStarted(10000));
        QVERIFY2(fixture.RunsReach(1), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(0), QByteArray("published 198.51.100.7 open "));

        fake.reset(); // the router stops answering
        QVERIFY2(fixture.RunsReach(1, 3), fixture.ReadFile("runs.txt").constData());
        fake = std::make_unique<TAddressFake>(router + QStringList{"198.51.100.8"});
        QVERIFY2(fake->Ready(), qPrintable(fake->Error()));
        QVERIFY2(fixture.RunsReach(2), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(1), QByteArray("published 198.51.100.8 open "));
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 198.51.100.8</p>\r\n"));
    }

    // A router that answers every other lookup: the run the watch starts publishes the
    // address the watch found, without a lookup of its own that the router would miss (and
    // so never the machine's private address in its place).
    void handsTheAddressFoundToTheRun() {
        QString why;
        QVERIFY2(orvane_test::InTestNetworkNamespace(&why), qPrintable(why));
        TAddressFake gateway({"natpmp", "192.0.2.1", "203.0.113.7", "--every-other"});
        QVERIFY2(gateway.Ready(), qPrintable(gateway.Error()));
        TWatchFixture fixture;
        QString error;
        QVERIFY2(fixture.Prepare(&error), qPrintable(error));
        fixture.WriteSettings(QString::fromStdString(fixture.server.Password()),
                              "[Address]\r\nSelectPublic=1\r\n");
        fixture.SetAddresses("192.0.2.10\n");

        QProcess watch;
        const TRunningWatch running(watch);
        fixture.StartWatch(watch);
        QVERIFY(watch.waitForStarted(10000));
        QVERIFY2(fixture.RunsReach(1), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(0), QByteArray("published 203.0.113.7 open "));
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 203.0.113.7</p>\r\n"));
    }

    // Real interfaces, an interval of ten minutes: an interface address that comes or goes
    // ends the watch's sleep, so the page follows within seconds, and SIGTERM ends the
    // sleep at once.
    void wakesOnAnInterfaceAddressChange() {
        QString why;
        QVERIFY2(orvane_test::InTestNetworkNamespace(&why), qPrintable(why));
        TWatchFixture fixture;
        QString error;
        QVERIFY2(fixture.Prepare(&error), qPrintable(error));
        fixture.WriteSettings(QString::fromStdString(fixture.server.Password()), {}, 600);

        QProcess watch;
        const TRunningWatch running(watch);
        fixture.StartWatch(watch, false);
        QVERIFY(watch.waitForStarted(10000));
        QVERIFY2(fixture.RunsReach(1, 0), fixture.ReadFile("runs.txt").constData());
        const QByteArray first = fixture.Runs().at(0);
        QVERIFY2(first.startsWith("published ") && !first.contains("203.0.113.9"),
                 first.constData());

        TScopedInterface interface;
        QVERIFY(interface.Add("203.0.113.9/24"));
        QVERIFY2(fixture.RunsReach(2, 0), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(1), QByteArray("published 203.0.113.9 open "));
        QCOMPARE(QByteArray::fromStdString(fixture.server.FileBytes("upload/ip.html")),
                 QByteArray("<p>open 203.0.113.9</p>\r\n"));

        QVERIFY(interface.Remove());
        QVERIFY2(fixture.RunsReach(3, 0), fixture.ReadFile("runs.txt").constData());
        QCOMPARE(fixture.Runs().at(2), first);

        watch.terminate();
        QVERIFY(watch.waitForFinished(10000));
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
    }

    // A failed publish is tried again after its back-off (the interval here), and the watch
    // ends on SIGTERM with status 0, as systemd stops it.
    void retriesAFailureAndEndsOnTerminate() {
        TWatchFixture fixture;
        QString error;
        QVERIFY2(fixture.Prepare(&error), qPrintable(error));
        fixture.server.Stop(); // nobody listens: every publish fails
        fixture.SetAddresses("192.0.2.1\n");

        QProcess watch;
        const TRunningWatch running(watch);
        fixture.StartWatch(watch);
        QVERIFY(watch.waitForStarted(10000));
        QDeadlineTimer deadline(30000);
        while (fixture.Runs().size() < 2 && !deadline.hasExpired())
            QThread::msleep(100);
        QVERIFY2(fixture.Runs().size() >= 2, fixture.ReadFile("runs.txt").constData());
        QVERIFY(fixture.Runs().at(0).startsWith("failed 192.0.2.1 open "));
        watch.terminate();
        QVERIFY(watch.waitForFinished(10000));
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
    }
};

ORVANE_TEST(AddressWatchRunTest)
#include "address_watch_run_test.moc"
