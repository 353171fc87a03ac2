/*
 * Tests how TUserCredentialStore combines a Secret Service store with an encrypted file copy,
 * first through two in-memory stores and then through the real stores. The test keeps the shared
 * State of each memory store. It sets entries and failure flags there before a call and checks
 * entries and write counts there afterwards. The last two tests swap the session bus and config
 * environment variables and put them back. They then check that OpenCredentialStore still saves
 * and reads a password.
 */
#include "memory_credential_store.h"
#include "settings/encrypted_file_store.h"
#include "settings/secret_service_store.h"
#include "settings/user_credential_store.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTemporaryDir>

using namespace settings_test;
using State = TMemoryCredentialStore::State;

// How the user's store keeps the Secret Service entry and its encrypted copy in step.
class UserCredentialStoreTest : public QObject {
    Q_OBJECT

    const std::string settings_ = "/opt/orvane/Orvane.INI";
    // Shared with every memory store that Store() builds. They hold the entries, the failReads,
    // failWrites, failRemoves and locked flags, and the writes counters that the checks read.
    std::shared_ptr<State> service_;
    std::shared_ptr<State> file_;

    // Each call wraps new memory stores around the same two states. A second Store() therefore
    // sees what an earlier one wrote, and writeThatTheServiceMissesLeavesTheCopyInCharge relies on
    // that.
    TUserCredentialStore Store() {
        return TUserCredentialStore(std::make_unique<TMemoryCredentialStore>(service_),
                                    std::make_unique<TMemoryCredentialStore>(file_));
    }

private slots:
    // Qt Test calls init before every test function and every data row, so no entry or flag
    // carries over from one case to the next.
    void init() {
        service_ = std::make_shared<State>();
        file_ = std::make_shared<State>();
    }

    // "-" for no entry, "!" for a store that cannot be asked or read, "locked" for a Secret
    // Service whose entry is locked.
    void readPrefersTheSecretServiceUnlessTheCopyIsNewer_data() {
        QTest::addColumn<QString>("inService");
        QTest::addColumn<QString>("inCopy");
        QTest::addColumn<QString>("expected");       // "!" for ECredentialStoreError
        QTest::addColumn<QString>("copyAfterwards"); // "!" for an unreadable copy left alone
        // When both stores give the same value, the read returns it and the copy keeps it.
        QTest::newRow("both in step") << "pw"
                                      << "pw"
                                      << "pw"
                                      << "pw";
        // When both stores answer with different values, the expected read is the copy's, and the
        // service is not rewritten because its write count must stay 0.
        QTest::newRow("copy newer: a save the service missed") << "old"
                                                               << "new"
                                                               << "new"
                                                               << "new";
        QTest::newRow("service only: the copy is written") << "svc"
                                                           << "-"
                                                           << "svc"
                                                           << "svc";
        // The copy cannot be read, so the service's value is returned and then written into the
        // copy.
        QTest::newRow("unreadable copy: the service answers, the copy is renewed") << "svc"
                                                                                   << "!"
                                                                                   << "svc"
                                                                                   << "svc";
        QTest::newRow("service unanswering: the copy") << "!"
                                                       << "copy"
                                                       << "copy"
                                                       << "copy";
        QTest::newRow("service empty: the copy") << "-"
                                                 << "copy"
                                                 << "copy"
                                                 << "copy";
        QTest::newRow("neither") << "-"
                                 << "-"
                                 << "-"
                                 << "-";
        QTest::newRow("service unanswering, no copy") << "!"
                                                      << "-"
                                                      << "-"
                                                      << "-";
        // When neither store can be read, Read throws, and the "!" in the last column means the
        // copy was never written.
        QTest::newRow("service unanswering, unreadable copy") << "!"
                                                              << "!"
                                                              << "!"
                                                              << "!";
        // The service answers with no entry, but the copy cannot be read, so the result is an
        // error rather than no password.
        QTest::newRow("service empty, unreadable copy") << "-"
                                                        << "!"
                                                        << "!"
                                                        << "!";
        QTest::newRow("service locked: the copy") << "locked"
                                                  << "copy"
                                                  << "copy"
                                                  << "copy";
        // A locked service with no copy to fall back on throws. The "-" in the last column means
        // no copy was written.
        QTest::newRow("service locked, no copy: the lock is the error") << "locked"
                                                                        << "-"
                                                                        << "!"
                                                                        << "-";
    }
    void readPrefersTheSecretServiceUnlessTheCopyIsNewer() {
        QFETCH(QString, inService);
        QFETCH(QString, inCopy);
        QFETCH(QString, expected);
        QFETCH(QString, copyAfterwards);
        // "!" sets failReads, "locked" sets the locked flag, "-" leaves the map empty, and any
        // other value becomes the entry.
        if (inService == "!")
            service_->failReads = true;
        else if (inService == "locked")
            service_->locked = true;
        else if (inService != "-")
            service_->entries[settings_] = Std(inService);
        if (inCopy == "!")
            file_->failReads = true;
        else if (inCopy != "-")
            file_->entries[settings_] = Std(inCopy);

        TUserCredentialStore store = Store();
        // A row expecting "!" must throw. In every other row, has_value must match whether the
        // expected value is "-", so the "neither" row expects an empty optional.
        if (expected == "!") {
            QVERIFY_THROWS_EXCEPTION(ECredentialStoreError, store.Read(settings_));
        } else {
            const std::optional<std::string> read = store.Read(settings_);
            QCOMPARE(read.has_value(), expected != "-");
            if (read)
                QCOMPARE(QString::fromStdString(*read), expected);
        }
        // Both "!" and "-" here mean the copy must not have been written at all. Otherwise the
        // entry must hold the value, so the "service only" row expects "svc" in the copy.
        if (copyAfterwards == "!" || copyAfterwards == "-") {
            QCOMPARE(file_->writes, 0);
        } else {
            // The flag is cleared before the copy's entry is checked.
            file_->failReads = false;
            QCOMPARE(file_->entries[settings_], Std(copyAfterwards));
        }
        QCOMPARE(service_->writes, 0); // a read never writes the Secret Service
    }

    // Renewing the copy fails, but Read still returns the service's entry instead of throwing.
    void copyThatCannotBeRenewedStillGivesTheServiceEntry() {
        service_->entries[settings_] = "svc";
        file_->failWrites = true;
        TUserCredentialStore store = Store();
        QCOMPARE(store.Read(settings_), std::optional<std::string>("svc"));
    }

    void writeKeepsBothInStep() {
        service_->entries[settings_] = "older";
        file_->entries[settings_] = "older";
        TUserCredentialStore store = Store();
        // One Write must replace the value in both stores.
        store.Write(settings_, "new");
        QCOMPARE(service_->entries[settings_], std::string("new"));
        QCOMPARE(file_->entries[settings_], std::string("new"));
    }

    // A save while the Secret Service is away: its old entry stays, and must not win later,
    // when it answers again.
    void writeThatTheServiceMissesLeavesTheCopyInCharge() {
        service_->entries[settings_] = "older";
        // The service refuses this write, while the copy still takes "new".
        service_->failWrites = true;
        Store().Write(settings_, "new");
        QCOMPARE(file_->entries[settings_], std::string("new"));
        QCOMPARE(service_->entries[settings_], std::string("older"));
        // The service answers again. The read must still give the copy's "new" over the service's
        // stale "older".
        service_->failWrites = false;
        QCOMPARE(Store().Read(settings_), std::optional<std::string>("new"));
    }

    // The copy is what a run without a session depends on: a save that cannot write it
    // fails, and the Secret Service keeps its old entry so that the two stay in step.
    void writeThatCannotWriteTheCopyRaisesAndKeepsBoth() {
        service_->entries[settings_] = "old svc";
        file_->entries[settings_] = "old svc";
        // The copy refuses this write. The test expects an exception, no write attempt on the
        // service (writes stays 0) and both old entries kept.
        file_->failWrites = true;
        TUserCredentialStore store = Store();
        try {
            store.Write(settings_, "new");
            QFAIL("the write succeeded");
        } catch (const ECredentialStoreError& error) {
            const QString message = QString::fromStdString(error.Message);
            // The message must start with the fixed prefix and must also contain "memory store".
            QVERIFY2(message.startsWith("パスワードを保存できません"), qPrintable(message));
            QVERIFY2(message.contains("memory store"), qPrintable(message));
        }
        QCOMPARE(service_->entries[settings_], std::string("old svc"));
        QCOMPARE(file_->entries[settings_], std::string("old svc"));
        QCOMPARE(service_->writes, 0);
    }

    void removeClearsBothAndPassesOverAnUnansweringService() {
        service_->entries[settings_] = "svc";
        file_->entries[settings_] = "file";
        TUserCredentialStore store = Store();
        // With both stores answering, one Remove empties both maps.
        store.Remove(settings_);
        QVERIFY(service_->entries.empty() && file_->entries.empty());
        file_->entries[settings_] = "file";
        // The service now fails to remove. Remove must not throw and must still clear the copy.
        service_->failRemoves = true;
        store.Remove(settings_);
        QVERIFY(file_->entries.empty());
    }

    void copyThatCannotGoStopsTheRemoval() {
        service_->entries[settings_] = "svc";
        file_->entries[settings_] = "file";
        file_->failRemoves = true;
        TUserCredentialStore store = Store();
        // A copy that cannot be removed makes Remove throw and leaves the service's entry in
        // place.
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError, store.Remove(settings_));
        QCOMPARE(service_->entries[settings_], std::string("svc"));
    }

    // The real thing without any session bus: the Secret Service is never asked (so nothing
    // autolaunches a bus), and the password lands in the encrypted file.
    void withoutSessionBusTheEncryptedFileIsUsed() {
        QTemporaryDir config;
        // The variables are saved here and restored before the QCOMPARE and QVERIFY checks. A
        // failing check returns from the function, so a check placed earlier would leave them
        // changed for later tests.
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", config.path().toLocal8Bit()); // holds no "bus" socket
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // With no bus address and no "bus" socket in the runtime directory, no session bus counts
        // as configured.
        QVERIFY(!TSecretServiceStore::SessionBusConfigured());
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
        store->Write(settings_, "no bus");
        // The read goes through a second OpenCredentialStore, so the value must have been stored
        // and not just held in the first object.
        const std::optional<std::string> read = OpenCredentialStore()->Read(settings_);
        // The entry file path is taken while the temporary config home is still set.
        const bool entryExists =
            QFile::exists(QString::fromStdString(TEncryptedFileStore().EntryFilePath(settings_)));
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(read, std::optional<std::string>("no bus"));
        QVERIFY(entryExists);
    }

    // A bus address that leads nowhere: the call fails at once and counts as no answer.
    void deadSessionBusIsNoAnswer() {
        QTemporaryDir config;
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        // The address names a socket that does not exist inside the temporary directory.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + config.filePath("no-bus").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        TSecretServiceStore service;
        bool serviceRefused = false;
        try {
            // Asked directly, the Secret Service store must throw ECredentialStoreError.
            service.Write(settings_, "pw");
        } catch (const ECredentialStoreError&) {
            serviceRefused = true;
        }
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
        // Even with this address set, OpenCredentialStore must return a store that saves and reads
        // back the password.
        store->Write(settings_, "dead bus");
        const std::optional<std::string> read = store->Read(settings_);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        QVERIFY(serviceRefused);
        QCOMPARE(read, std::optional<std::string>("dead bus"));
    }
};

ORVANE_TEST(UserCredentialStoreTest)
#include "user_credential_store_test.moc"
