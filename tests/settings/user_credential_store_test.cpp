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

// How the user's store chooses between the Secret Service and the encrypted file.
class UserCredentialStoreTest : public QObject {
    Q_OBJECT

    const std::string settings_ = "/opt/orvane/Orvane.INI";
    std::shared_ptr<State> service_;
    std::shared_ptr<State> file_;

    TUserCredentialStore Store() {
        return TUserCredentialStore(std::make_unique<TMemoryCredentialStore>(service_),
                                    std::make_unique<TMemoryCredentialStore>(file_));
    }

private slots:
    void init() {
        service_ = std::make_shared<State>();
        file_ = std::make_shared<State>();
    }

    void readsInOrder_data() {
        QTest::addColumn<QString>("inService"); // "-" for none, "!" for a failing read
        QTest::addColumn<QString>("inFile");    // "-" for none
        QTest::addColumn<QString>("expected");  // "-" for none
        QTest::newRow("service only") << "svc"
                                      << "-"
                                      << "svc";
        QTest::newRow("file only") << "-"
                                   << "file"
                                   << "file";
        QTest::newRow("file is the newer copy") << "svc"
                                                << "file"
                                                << "file";
        QTest::newRow("neither") << "-"
                                 << "-"
                                 << "-";
        QTest::newRow("service unanswering, file") << "!"
                                                   << "file"
                                                   << "file";
        QTest::newRow("service unanswering, no file") << "!"
                                                      << "-"
                                                      << "-";
    }
    void readsInOrder() {
        QFETCH(QString, inService);
        QFETCH(QString, inFile);
        QFETCH(QString, expected);
        if (inService == "!")
            service_->failReads = true;
        else if (inService != "-")
            service_->entries[settings_] = Std(inService);
        if (inFile != "-")
            file_->entries[settings_] = Std(inFile);
        const std::optional<std::string> read = Store().Read(settings_);
        QCOMPARE(read.has_value(), expected != "-");
        if (read)
            QCOMPARE(QString::fromStdString(*read), expected);
    }

    void encryptedEntryThatCannotBeReadIsRaised() {
        file_->failReads = true;
        service_->entries[settings_] = "svc";
        TUserCredentialStore store = Store();
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError, store.Read(settings_));
    }

    void writeToTheServiceDropsTheEncryptedCopy() {
        file_->entries[settings_] = "older";
        TUserCredentialStore store = Store();
        store.Write(settings_, "new");
        QCOMPARE(service_->entries[settings_], std::string("new"));
        QVERIFY(!file_->entries.contains(settings_));
        QCOMPARE(Store().Read(settings_), std::optional<std::string>("new"));
    }

    void writeFallsBackToTheFileWithoutService() {
        service_->entries[settings_] = "older";
        service_->failWrites = true;
        TUserCredentialStore store = Store();
        store.Write(settings_, "new");
        QCOMPARE(file_->entries[settings_], std::string("new"));
        // The service could not be reached: its old entry stays, and must not win.
        QCOMPARE(Store().Read(settings_), std::optional<std::string>("new"));
    }

    void writeThatReachesNoStoreRaisesAndKeepsBoth() {
        service_->entries[settings_] = "old svc";
        file_->entries[settings_] = "old file";
        service_->failWrites = true;
        file_->failWrites = true;
        TUserCredentialStore store = Store();
        try {
            store.Write(settings_, "new");
            QFAIL("the write succeeded");
        } catch (const ECredentialStoreError& error) {
            const QString message = QString::fromStdString(error.Message);
            QVERIFY2(message.startsWith("パスワードを保存できません"), qPrintable(message));
            QVERIFY2(message.contains("memory store"), qPrintable(message));
        }
        QCOMPARE(service_->entries[settings_], std::string("old svc"));
        QCOMPARE(file_->entries[settings_], std::string("old file"));
    }

    void staleEncryptedCopyThatCannotGoIsRaised() {
        file_->entries[settings_] = "older";
        file_->failRemoves = true;
        TUserCredentialStore store = Store();
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError, store.Write(settings_, "new"));
    }

    void removeClearsBothAndPassesOverAnUnansweringService() {
        service_->entries[settings_] = "svc";
        file_->entries[settings_] = "file";
        TUserCredentialStore store = Store();
        store.Remove(settings_);
        QVERIFY(service_->entries.empty() && file_->entries.empty());
        file_->entries[settings_] = "file";
        service_->failRemoves = true;
        store.Remove(settings_);
        QVERIFY(file_->entries.empty());
    }

    // The real thing without any session bus: the Secret Service is never asked (so nothing
    // autolaunches a bus), and the password lands in the encrypted file.
    void withoutSessionBusTheEncryptedFileIsUsed() {
        QTemporaryDir config;
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", config.path().toLocal8Bit()); // holds no "bus" socket
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QVERIFY(!TSecretServiceStore::SessionBusConfigured());
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
        store->Write(settings_, "no bus");
        const std::optional<std::string> read = OpenCredentialStore()->Read(settings_);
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
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + config.filePath("no-bus").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        TSecretServiceStore service;
        bool serviceRefused = false;
        try {
            service.Write(settings_, "pw");
        } catch (const ECredentialStoreError&) {
            serviceRefused = true;
        }
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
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
