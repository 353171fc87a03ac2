/*
 * Exercises TEncryptedFileStore, which keeps one encrypted entry file per settings-file path in a
 * folder next to a 32-byte key file. Each test builds fresh store objects over a folder inside a
 * temporary directory, and init deletes that folder first so every case starts with nothing on
 * disk. Tests write through the store, read back, sometimes through a second instance, then tamper
 * with the key or entry files directly. They check that each failed read raises
 * ECredentialStoreError with a message naming the cause or the entry path. Tests that change
 * umask, file modes or environment variables set them back afterward.
 */
#include "settings/encrypted_file_store.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace settings_test;

// The password store used where no Secret Service answers.
class EncryptedFileStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Set by init to config/orvane below the scratch directory, so the store has to create two
    // folder levels.
    QString folder_;
    // Both paths serve only as the keys the store files entries under; the tests never create
    // these settings files.
    const std::string settingsA_ = "/opt/orvane/Orvane.INI";
    const std::string settingsB_ = "/home/u/orvane/Orvane.INI";

    // Each call builds a new store over the same folder, so reading through another instance shows
    // the data came from disk rather than memory.
    TEncryptedFileStore Store() const { return TEncryptedFileStore(Std(folder_)); }

    // Asks the store where the entry for a settings path lives, so tests can inspect, replace or
    // link that file.
    QString EntryPath(const std::string& settings) const {
        return QString::fromStdString(Store().EntryFilePath(settings));
    }

    // Passes only if Read throws ECredentialStoreError whose message contains mentions; a normal
    // return fails, and other exception types escape to the framework.
    void ExpectReadError(const std::string& settings, const QString& mentions) {
        TEncryptedFileStore store = Store();
        try {
            store.Read(settings);
            QFAIL("the read succeeded");
        } catch (const ECredentialStoreError& error) {
            const QString message = QString::fromStdString(error.Message);
            QVERIFY2(message.contains(mentions), qPrintable(message));
        }
    }

private slots:
    void init() {
        QVERIFY(scratch_.isValid());
        // A folder below one that does not exist yet: the store makes both.
        folder_ = scratch_.filePath("config/orvane");
        // scratch_ lives as long as the test object, so entries from the previous test function
        // would otherwise still be there.
        QDir(scratch_.filePath("config")).removeRecursively();
    }

    void passwordsReadBackByteForByte_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("s3cret pass");
        QTest::newRow("utf-8") << QByteArray("パスワード");
        QTest::newRow("shift-jis") << QByteArray("\x83\x70\x83\x58");
        // The length 3 is passed explicitly because the char pointer constructor would stop at the
        // NUL.
        QTest::newRow("nul inside") << QByteArray("a\0b", 3);
        QTest::newRow("long") << QByteArray(5000, 'p');
    }
    void passwordsReadBackByteForByte() {
        QFETCH(QByteArray, password);
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, password.toStdString());
        // A second instance reads the value, so it cannot come from the writer's memory.
        const std::optional<std::string> read = Store().Read(settingsA_);
        QVERIFY(read.has_value());
        QCOMPARE(QByteArray::fromStdString(*read), password);
    }

    void replacesAndRemoves() {
        TEncryptedFileStore store = Store();
        QVERIFY(!store.Read(settingsA_).has_value());
        store.Write(settingsA_, "first");
        store.Write(settingsA_, "second");
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("second"));
        store.Remove(settingsA_);
        QVERIFY(!store.Read(settingsA_).has_value());
        // Remove deletes the entry file itself, not merely its content.
        QVERIFY(!QFile::exists(EntryPath(settingsA_)));
        store.Remove(settingsA_); // already gone: no error
    }

    void settingsFilesKeepSeparatePasswords() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "for A");
        store.Write(settingsB_, "for B");
        // Distinct entry paths show that entries are keyed per settings file, and removing A
        // afterward leaves B readable.
        QVERIFY(EntryPath(settingsA_) != EntryPath(settingsB_));
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("for A"));
        QCOMPARE(store.Read(settingsB_), std::optional<std::string>("for B"));
        store.Remove(settingsA_);
        QCOMPARE(store.Read(settingsB_), std::optional<std::string>("for B"));
    }

    void filesAreTheUsersAlone() {
        const mode_t previous = ::umask(0); // even a careless umask gives no one else access
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        ::umask(previous);
        QCOMPARE(ModeOf(folder_), 0700);
        // The store created the parent config folder too, so it must also be owner-only.
        QCOMPARE(ModeOf(scratch_.filePath("config")), 0700);
        QCOMPARE(ModeOf(QString::fromStdString(store.KeyFilePath())), 0600);
        QCOMPARE(ModeOf(EntryPath(settingsA_)), 0600);
        QCOMPARE(QFileInfo(QString::fromStdString(store.KeyFilePath())).size(), 32);
        // Hidden is included so a dot-named temporary file would also be counted beyond the key
        // and the one entry.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers
    }

    void widerModesAreNarrowed() {
        // The folder starts at 0705, and a Write must narrow it to 0700; the entry is then widened
        // to 0604, and a Read alone must narrow it back to 0600.
        QVERIFY(QDir().mkpath(folder_));
        QVERIFY(QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        QCOMPARE(ModeOf(folder_), 0700);
        QVERIFY(QFile::setPermissions(EntryPath(settingsA_),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QCOMPARE(store.Read(settingsA_), std::optional<std::string>("pw"));
        QCOMPARE(ModeOf(EntryPath(settingsA_)), 0600);
    }

    void filesHoldNoClearText() {
        const QByteArray password = "ClearTextMustNotAppear";
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, password.toStdString());
        // Every listed file, the key included, is searched for both the password and the settings
        // path.
        for (const QString& name : QDir(folder_).entryList(QDir::Files)) {
            const QByteArray bytes = ReadBytes(QDir(folder_).filePath(name));
            QVERIFY2(!bytes.contains(password), qPrintable(name));
            QVERIFY2(!bytes.contains(QByteArray::fromStdString(settingsA_)), qPrintable(name));
        }
    }

    void keyIsMadeOnceAndKept() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "one");
        // The key is captured after the first write and must stay byte-identical through a write
        // of another entry and an overwrite.
        const QByteArray key = ReadBytes(QString::fromStdString(store.KeyFilePath()));
        store.Write(settingsB_, "two");
        store.Write(settingsA_, "three");
        QCOMPARE(ReadBytes(QString::fromStdString(store.KeyFilePath())), key);
    }

    void sameContentSealsDifferently() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "same");
        const QByteArray first = ReadBytes(EntryPath(settingsA_));
        store.Write(settingsA_, "same");
        QVERIFY(ReadBytes(EntryPath(settingsA_)) != first); // a fresh nonce every time
    }

    void wrongKeyIsAClearError() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        // The replacement key keeps the valid 32-byte size, so the failure must come from
        // decryption, and the message must carry both the expected phrase and the entry path.
        WriteBytes(QString::fromStdString(store.KeyFilePath()), QByteArray(32, '\x5a'));
        ExpectReadError(settingsA_, "復号できません");
        ExpectReadError(settingsA_, EntryPath(settingsA_));
    }

    void missingKeyIsAClearError() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        // With the key file deleted, the error must name the missing key instead of reporting a
        // decryption failure.
        QVERIFY(QFile::remove(QString::fromStdString(store.KeyFilePath())));
        ExpectReadError(settingsA_, "鍵がありません");
    }

    void damagedEntriesAreClearErrors_data() {
        QTest::addColumn<int>("damage");
        // Each damage code is applied by the switch in the test below.
        QTest::newRow("truncated to its header") << 0;
        QTest::newRow("foreign magic") << 1;
        QTest::newRow("one bit flipped") << 2;
        QTest::newRow("empty") << 3;
    }
    void damagedEntriesAreClearErrors() {
        QFETCH(int, damage);
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        QByteArray bytes = ReadBytes(EntryPath(settingsA_));
        switch (damage) {
        case 0:
            // Keeps the first 32 bytes, 8 plus 24, which the row name calls the header, so no
            // sealed content remains.
            bytes.truncate(8 + 24);
            break;
        case 1:
            bytes[0] = 'X';
            break;
        case 2:
            // Flipping the lowest bit of the last byte must be detected rather than decrypt to a
            // wrong password.
            bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
            break;
        default:
            bytes.clear();
        }
        WriteBytes(EntryPath(settingsA_), bytes);
        // Every kind of damage must give an error naming the entry file.
        ExpectReadError(settingsA_, EntryPath(settingsA_));
    }

    void entryMovedToAnotherSettingsFileIsRefused() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "for A");
        // A byte-for-byte copy under B's entry name must be refused, so an entry is tied to the
        // settings path it was written for, not only to the key.
        QVERIFY(QFile::copy(EntryPath(settingsA_), EntryPath(settingsB_)));
        ExpectReadError(settingsB_, "別の設定ファイル");
    }

    void symbolicLinksAreNotFollowed() {
        TEncryptedFileStore store = Store();
        store.Write(settingsA_, "pw");
        // B's entry is a symbolic link to A's valid entry; reading B must still fail and name B's
        // path.
        QVERIFY(QFile::link(EntryPath(settingsA_), EntryPath(settingsB_)));
        ExpectReadError(settingsB_, EntryPath(settingsB_));
    }

    void readingCreatesNothing() {
        // With no folder present, a read returns no value and must not create the config folder.
        QVERIFY(!Store().Read(settingsA_).has_value());
        QVERIFY(!QFileInfo::exists(scratch_.filePath("config")));
    }

    void defaultFolderFollowsXdgConfigHome_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("folder");
        // An absolute XDG_CONFIG_HOME is used as given; a relative or empty one falls back to
        // HOME/.config, and each result ends with a slash.
        QTest::newRow("absolute") << QByteArray("/srv/conf") << QString("/srv/conf/orvane/");
        QTest::newRow("relative is ignored")
            << QByteArray("conf") << QString("/home/tester/.config/orvane/");
        QTest::newRow("empty") << QByteArray("") << QString("/home/tester/.config/orvane/");
    }
    void defaultFolderFollowsXdgConfigHome() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, folder);
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/home/tester");
        qputenv("XDG_CONFIG_HOME", configHome);
        const QString actual = QString::fromStdString(TEncryptedFileStore::DefaultFolder());
        // Both variables are restored before QCOMPARE so a mismatch cannot leave the fake HOME set
        // for later tests.
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(actual, folder);
    }

    void unwritableFolderIsAClearError() {
        REQUIRE_UNPRIVILEGED();
        QVERIFY(QDir().mkpath(scratch_.filePath("locked")));
        // The locked folder gets mode 0500, so Write must throw because the store cannot create
        // orvane inside it.
        QVERIFY(
            QFile::setPermissions(scratch_.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
        TEncryptedFileStore store(Std(scratch_.filePath("locked/orvane")));
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError, store.Write(settingsA_, "pw"));
        // Write permission is given back so the temporary directory can delete the tree.
        QFile::setPermissions(scratch_.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

ORVANE_TEST(EncryptedFileStoreTest)
#include "encrypted_file_store_test.moc"
