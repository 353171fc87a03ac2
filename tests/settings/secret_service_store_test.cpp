#include "settings/encrypted_file_store.h"
#include "settings/secret_service_store.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <cstdlib>
#include <functional>

using namespace settings_test;

// The password in a real Secret Service: gnome-keyring in a private D-Bus session that
// tests/support/run-with-keyring.sh starts for this executable.
class SecretServiceStoreTest : public QObject {
    Q_OBJECT

    const std::string settingsA_ = "/opt/orvane-a/Orvane.INI";
    const std::string settingsB_ = "/opt/orvane-b/Orvane.INI";

    // secret-tool's view of the keyring: its output, or a failure.
    static QByteArray SecretTool(const QStringList& arguments, bool* ok = nullptr) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), arguments);
        const bool finished = tool.waitForFinished(15000);
        if (!finished)
            tool.kill();
        if (ok)
            *ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        return tool.readAllStandardOutput();
    }

    static bool CollectionLocked() {
        QProcess query;
        query.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                  "/org/freedesktop/secrets/collection/login",
                                  "org.freedesktop.DBus.Properties.Get",
                                  "string:org.freedesktop.Secret.Collection", "string:Locked"});
        return query.waitForFinished(15000) && query.readAllStandardOutput().contains("true");
    }

    // DISPLAY named for the life of the object (none when empty), as the store reads it.
    struct TDisplay {
        explicit TDisplay(const QByteArray& display) {
            if (display.isEmpty())
                qunsetenv("DISPLAY");
            else
                qputenv("DISPLAY", display);
        }
        ~TDisplay() { qunsetenv("DISPLAY"); }
    };

private slots:
    void initTestCase() {
        // Never run against the user's own keyring.
        QVERIFY2(qgetenv("ORVANE_KEYRING_SESSION") == "1",
                 "start through tests/support/run-with-keyring.sh");
        QVERIFY(TSecretServiceStore::SessionBusConfigured());
    }

    void init() {
        TSecretServiceStore store;
        store.Remove(settingsA_);
        store.Remove(settingsB_);
        TEncryptedFileStore().Remove(settingsA_);
        TEncryptedFileStore().Remove(settingsB_);
    }

    // Without a display the store searches without unlocking; with one it may let the
    // service prompt (which an unlocked keyring never does).
    void storesReadsReplacesAndRemoves_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::newRow("no display") << QByteArray();
        QTest::newRow("display") << QByteArray(":orvane-test");
    }
    void storesReadsReplacesAndRemoves() {
        QFETCH(QByteArray, display);
        const TDisplay named(display);
        TSecretServiceStore store;
        QVERIFY(!store.Read(settingsA_).has_value());
        store.Write(settingsA_, "first");
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("first"));
        store.Write(settingsA_, "second");
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("second"));
        bool ok = false;
        // Replacing changed the one item, it did not add a second.
        const QByteArray items = SecretTool({"search", "--all", TSecretServiceStore::PathAttribute,
                                             QString::fromStdString(settingsA_)},
                                            &ok);
        QVERIFY(ok);
        QCOMPARE(items.count("secret = "), 1);
        store.Remove(settingsA_);
        QVERIFY(!store.Read(settingsA_).has_value());
        store.Remove(settingsA_); // already gone: no error
    }

    void settingsFilesKeepSeparatePasswords() {
        TSecretServiceStore store;
        store.Write(settingsA_, "for A");
        store.Write(settingsB_, "for B");
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("for A"));
        QCOMPARE(store.Read(settingsB_), std::optional<std::string>("for B"));
        store.Remove(settingsB_);
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("for A"));
        QVERIFY(!store.Read(settingsB_).has_value());
    }

    void passwordsReadBackByteForByte_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks kept") << QByteArray(" pass word ");
        QTest::newRow("utf-8") << QByteArray("パスワード");
        QTest::newRow("shift-jis") << QByteArray("\x83\x70\x83\x58");
    }
    void passwordsReadBackByteForByte() {
        QFETCH(QByteArray, password);
        TSecretServiceStore store;
        store.Write(settingsA_, password.toStdString());
        const std::optional<std::string> read = store.Read(settingsA_);
        QVERIFY(read.has_value());
        QCOMPARE(QByteArray::fromStdString(*read), password);
    }

    void entryIsVisibleToOtherSecretServiceClients() {
        TSecretServiceStore store;
        store.Write(settingsA_, "seen by secret-tool");
        bool ok = false;
        const QByteArray secret = SecretTool(
            {"lookup", TSecretServiceStore::PathAttribute, QString::fromStdString(settingsA_)},
            &ok);
        QVERIFY(ok);
        QCOMPARE(secret, QByteArray("seen by secret-tool"));
        const QByteArray item = SecretTool({"search", "--all", TSecretServiceStore::PathAttribute,
                                            QString::fromStdString(settingsA_)});
        QVERIFY2(item.contains("schema = org.orvane.Orvane.FtpPassword"), item.constData());
        QVERIFY2(item.contains("label = Orvane FTP password (/opt/orvane-a/Orvane.INI)"),
                 item.constData());
    }

    // The store the settings use: the Secret Service entry and, in step with it, the
    // encrypted copy that a run without a session reads. Neither is clear text on disk.
    void userStoreKeepsTheServiceEntryAndTheCopyInStep() {
        const QString folder = QString::fromStdString(TEncryptedFileStore::DefaultFolder());
        QVERIFY2(folder.startsWith(qEnvironmentVariable("HOME")), qPrintable(folder));
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
        store->Write(settingsA_, "user store");
        QCOMPARE(TSecretServiceStore().Read(settingsA_), std::optional<std::string>("user store"));
        QCOMPARE(TEncryptedFileStore().Read(settingsA_), std::optional<std::string>("user store"));
        QFile copy(QString::fromStdString(TEncryptedFileStore().EntryFilePath(settingsA_)));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(!copy.readAll().contains("user store"));

        store->Remove(settingsA_);
        QCOMPARE(TSecretServiceStore().Read(settingsA_), std::nullopt);
        QVERIFY(!copy.exists());
    }

    // A password saved while the service was away lives in the copy alone; the service's
    // older entry must not win once it answers again, and the next save puts both in step.
    void saveThatTheServiceMissedWinsUntilTheNextSave() {
        TSecretServiceStore().Write(settingsA_, "old");
        TEncryptedFileStore().Write(settingsA_, "saved offline");
        QCOMPARE(OpenCredentialStore()->Read(settingsA_),
                 std::optional<std::string>("saved offline"));
        OpenCredentialStore()->Write(settingsA_, "back online");
        QCOMPARE(TSecretServiceStore().Read(settingsA_), std::optional<std::string>("back online"));
        QCOMPARE(TEncryptedFileStore().Read(settingsA_), std::optional<std::string>("back online"));
    }

    // An entry saved when only the Secret Service was kept: the first read with the service
    // answering writes the copy, so that runs without a session find it from then on.
    void serviceEntryWithoutCopyGetsOne() {
        TSecretServiceStore().Write(settingsA_, "service only");
        TEncryptedFileStore().Remove(settingsA_);
        QCOMPARE(OpenCredentialStore()->Read(settingsA_),
                 std::optional<std::string>("service only"));
        QCOMPARE(TEncryptedFileStore().Read(settingsA_),
                 std::optional<std::string>("service only"));
    }

    // Last, since nothing here unlocks the keyring again: a locked collection (the state
    // after a logout with lingering) is never asked to unlock without a display, which would
    // wait for a prompt nobody answers. The store raises at once, and the user's store
    // reads and writes the encrypted copy instead.
    void lockedKeyringIsPassedOverWithoutADisplay() {
        std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
        store->Write(settingsA_, "before the lock");
        QVERIFY(!CollectionLocked());
        QProcess lock;
        lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                 "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                 "array:objpath:/org/freedesktop/secrets/collection/login"});
        QVERIFY(lock.waitForFinished(15000));
        QCOMPARE(lock.exitCode(), 0);
        QVERIFY(CollectionLocked());

        const auto expectLocked = [](const std::function<void()>& call, const char* what) {
            try {
                call();
                QFAIL(what);
            } catch (const ECredentialStoreError& error) {
                QVERIFY2(error.Message.find("locked") != std::string::npos, error.what());
            }
        };
        expectLocked([&] { TSecretServiceStore().Read(settingsA_); }, "read");
        expectLocked([&] { TSecretServiceStore().Write(settingsA_, "x"); }, "write");
        expectLocked([&] { TSecretServiceStore().Remove(settingsA_); }, "remove");
        QCOMPARE(store->Read(settingsA_), std::optional<std::string>("before the lock"));
        store->Write(settingsA_, "while locked");
        QCOMPARE(TEncryptedFileStore().Read(settingsA_),
                 std::optional<std::string>("while locked"));
        QCOMPARE(store->Read(settingsA_), std::optional<std::string>("while locked"));
        // Without the copy, the locked entry is the error, not a missing password.
        TEncryptedFileStore().Remove(settingsA_);
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreLocked, store->Read(settingsA_));
        QVERIFY(CollectionLocked());
    }
};

ORVANE_TEST(SecretServiceStoreTest)
#include "secret_service_store_test.moc"
