/*
 * Runs the settings load and save against a real Orvane.INI in a new temporary folder and an
 * in-memory credential store. The store's shared State counts reads and writes and can be told to
 * fail. Each test writes raw file bytes with WriteBytes, then calls LoadSettings,
 * LoadSettingsDeferringPassword, SaveSettings or SaveAddressIndex. It then compares the loaded
 * T_FTP and TTransferSettings fields, or the exact bytes read back. init runs before every test,
 * so each starts with no file, an empty store and the application directory set to the temporary
 * folder. Data-driven tests pair a *_data method that builds rows with a body that fetches them in
 * column order.
 */
#include "framework/application_dir.h"
#include "memory_credential_store.h"
#include "net/ftp.h"
#include "settings/ftp_encryption_name.h"
#include "settings/settings.h"
#include "settings/transfer_protocol_name.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTemporaryDir>

using namespace settings_test;

namespace {

// One certificate's SHA-256 fingerprint in its three spellings.
const QByteArray PinHex = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
// The same fingerprint in upper case; every load must fold it to PinHex.
const QByteArray PinUpper = PinHex.toUpper();
// Upper-case pairs joined by colons, split over two adjacent literals that join into one string of
// 32 pairs; this is the form a save writes back.
const QByteArray PinColons = "01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
                             "EE:FF:0F:1E:2D:3C:4B:5A:69:78";

} // namespace

// Orvane.INI and the password as the start-up load and the dialog's save use them.
class SettingsLoadSaveTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // Full path of Orvane.INI inside folder_, set again by init; Std(path_) is also the key under
    // which the memory store keeps the password.
    QString path_;
    // State shared by the test and by every TMemoryCredentialStore built on it, so entries,
    // counters and failure switches set here are seen by stores created later, including those the
    // factory makes.
    std::shared_ptr<TMemoryCredentialStore::State> stored_;
    // Store handed to the overloads that take a store explicitly; init rebuilds it over a new
    // stored_.
    std::unique_ptr<TMemoryCredentialStore> store_;

    // Holds what one load fills; owning T_FTP through unique_ptr lets Loaded be returned by value
    // from Load.
    struct Loaded {
        std::unique_ptr<T_FTP> ftp = std::make_unique<T_FTP>(nullptr);
        TTransferSettings transfer;
    };

    // Loads with the test's store; an ECredentialStoreError from LoadSettings reaches the caller,
    // so a test that expects one calls LoadSettings itself to keep the partly filled values.
    Loaded Load() {
        Loaded loaded;
        LoadSettings(*loaded.ftp, loaded.transfer, *store_);
        return loaded;
    }

    // Maps a field name to its value as bytes, so data rows can name the field to check as text.
    // Numbers print in decimal, a bool as 0 or 1, and the two enums by their saved names. A name
    // not listed gives a marker that no expected value in these rows equals, so the comparison
    // fails.
    static QByteArray Field(const Loaded& loaded, const QString& name) {
        if (name == "Username")
            return QByteArray::fromStdString(loaded.ftp->Username);
        if (name == "Password")
            return QByteArray::fromStdString(loaded.ftp->Password);
        if (name == "Port")
            return QByteArray::number(loaded.ftp->Port);
        if (name == "Hostname")
            return QByteArray::fromStdString(loaded.ftp->Hostname);
        if (name == "RemoteDirectory")
            return QByteArray::fromStdString(loaded.transfer.RemoteDirectory);
        if (name == "RemoteFileName")
            return QByteArray::fromStdString(loaded.transfer.RemoteFileName);
        if (name == "AddressIndex")
            return QByteArray::number(loaded.transfer.AddressIndex);
        if (name == "TimeoutSeconds")
            return QByteArray::number(loaded.ftp->TimeoutSeconds);
        if (name == "Encryption")
            return EncryptionName(loaded.ftp->Encryption);
        if (name == "CertificateSha256")
            return QByteArray::fromStdString(loaded.ftp->CertificateSha256);
        if (name == "AtomicUpload")
            return QByteArray::number(loaded.transfer.AtomicUpload);
        if (name == "PublicUrl")
            return QByteArray::fromStdString(loaded.transfer.PublicUrl);
        if (name == "Protocol")
            return ProtocolName(loaded.transfer.Protocol);
        if (name == "KeyFile")
            return QByteArray::fromStdString(loaded.transfer.KeyFile);
        if (name == "HostKeySha256")
            return QByteArray::fromStdString(loaded.transfer.HostKeySha256);
        return "<unknown field>";
    }

    // Passes only when save throws the plain Exception whose message is path_ followed by the
    // fixed suffix. A normal return or an ECredentialStoreError fails the test instead.
    void ExpectWriteError(const std::function<void()>& save) {
        try {
            save();
            // QFAIL returns from this helper only, so the calling test goes on with its later
            // checks after a failure here.
            QFAIL("the save succeeded");
        } catch (const ECredentialStoreError& error) {
            QFAIL(error.what());
        } catch (const Exception& error) {
            QCOMPARE(QString::fromStdString(error.Message), path_ + " に書き込めません");
        }
    }

private slots:
    // Runs before every test, and the folder lives as long as the test object, so the file a
    // previous test left must go. Owner write permission is restored first because the read-only
    // test leaves the file read-only.
    void init() {
        QVERIFY(folder_.isValid());
        // settingsFileLivesInTheApplicationDirectory checks that the directory set here plus
        // Orvane.INI is the settings path.
        SetApplicationDirectory(Std(folder_.path()) + "/");
        path_ = folder_.filePath("Orvane.INI");
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path_);
        // A new State for each test, so entries, read and write counts and failure switches start
        // empty and unset.
        stored_ = std::make_shared<TMemoryCredentialStore::State>();
        store_ = std::make_unique<TMemoryCredentialStore>(stored_);
    }
    // Clears the directory once all tests ran, so nothing later points into the folder that
    // QTemporaryDir removes.
    void cleanupTestCase() { SetApplicationDirectory(""); }

    void settingsFileLivesInTheApplicationDirectory() {
        QCOMPARE(QString::fromStdString(SettingsFilePath()), path_);
    }

    // With no file, every field keeps its default, and the load neither creates the file nor
    // writes to the store.
    void loadWithoutFileGivesDefaultsAndWritesNothing() {
        const Loaded loaded = Load();
        QCOMPARE(loaded.ftp->Username, std::string("tovik"));
        QCOMPARE(loaded.ftp->Password, std::string());
        QCOMPARE(loaded.ftp->Port, uint16_t(21));
        QCOMPARE(loaded.ftp->Hostname, std::string(DefaultHostName));
        QCOMPARE(loaded.transfer.RemoteDirectory, std::string("public_html/"));
        QCOMPARE(loaded.transfer.RemoteFileName, std::string("ip.html"));
        QCOMPARE(loaded.transfer.AddressIndex, 0);
        QCOMPARE(loaded.ftp->TimeoutSeconds, 60);
        // Encryption wherever the server offers it, with the system's trust store.
        QCOMPARE(loaded.ftp->Encryption, TFtpEncryption::IfOffered);
        QCOMPARE(loaded.ftp->CertificateSha256, std::string());
        QCOMPARE(loaded.transfer.AtomicUpload, true);
        QCOMPARE(loaded.transfer.PublicUrl, std::string());
        // Both checks show the load only reads; it does not write the defaults back.
        QVERIFY(!QFile::exists(path_));
        QCOMPARE(stored_->writes, 0);
    }

    // Each row writes one file and checks one field through Field. The port rows show that 0x, 0X
    // or $ marks hex and that the value keeps only its low 16 bits. 65536 gives 0, 70000 minus
    // 65536 gives 4464, and -1 gives 65535. Text that is not a number, 0x alone or an empty value
    // falls back to 21.
    void loadsEachValue_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        const struct {
            const char* name;
            const char* file;
            const char* field;
            const char* expected;
        } cases[] = {
            {"name", "[User]\r\nName=alice\r\n", "Username", "alice"},
            {"empty name is no default", "[User]\r\nName=\r\n", "Username", ""},
            {"port 0x15", "[FTP]\r\nPort=0x15\r\n", "Port", "21"},
            {"port 0X1F", "[FTP]\r\nPort=0X1F\r\n", "Port", "31"},
            {"port $1F", "[FTP]\r\nPort=$1F\r\n", "Port", "31"},
            {"port 0x alone", "[FTP]\r\nPort=0x\r\n", "Port", "21"},
            {"port abc", "[FTP]\r\nPort=abc\r\n", "Port", "21"},
            {"port empty", "[FTP]\r\nPort=\r\n", "Port", "21"},
            {"port 65536", "[FTP]\r\nPort=65536\r\n", "Port", "0"},
            {"port 70000", "[FTP]\r\nPort=70000\r\n", "Port", "4464"},
            {"port -1", "[FTP]\r\nPort=-1\r\n", "Port", "65535"},
            {"host", "[FTP]\r\nHostName=ftp.example.org\r\n", "Hostname", "ftp.example.org"},
            {"host with quoted blank", "[FTP]\r\nHostName=\"ftp.x \"\r\n", "Hostname", "ftp.x "},
            {"directory", "[File]\r\nDirectory=www/\r\n", "RemoteDirectory", "www/"},
            {"remote file", "[File]\r\nRemoteFile=where.html\r\n", "RemoteFileName", "where.html"},
            {"index -3 taken as read", "[Def]\r\nSetIpNo=-3\r\n", "AddressIndex", "-3"},
            {"index $10", "[Def]\r\nSetIpNo=$10\r\n", "AddressIndex", "16"},
            {"index not a number", "[Def]\r\nSetIpNo=two\r\n", "AddressIndex", "0"},
            {"clear-text password", "[User]\r\nPassword=clear\r\n", "Password", "clear"},
            {"names ignore case", "[ftp]\r\nhostname=h\r\n", "Hostname", "h"},
            {"time limit", "[FTP]\r\nTimeoutSeconds=5\r\n", "TimeoutSeconds", "5"},
            {"no time limit", "[FTP]\r\nTimeoutSeconds=0\r\n", "TimeoutSeconds", "0"},
            {"negative time limit is the default", "[FTP]\r\nTimeoutSeconds=-5\r\n",
             "TimeoutSeconds", "60"},
            {"time limit not a number", "[FTP]\r\nTimeoutSeconds=soon\r\n", "TimeoutSeconds", "60"},
            {"no encryption key", "[FTP]\r\nPort=21\r\n", "Encryption", "IfOffered"},
            {"encryption key in another section", "[File]\r\nEncryption=None\r\n", "Encryption",
             "IfOffered"},
            {"Required", "[FTP]\r\nEncryption=Required\r\n", "Encryption", "Required"},
            {"IfOffered", "[FTP]\r\nEncryption=IfOffered\r\n", "Encryption", "IfOffered"},
            {"None", "[FTP]\r\nEncryption=None\r\n", "Encryption", "None"},
            {"none in lower case", "[FTP]\r\nEncryption=none\r\n", "Encryption", "None"},
            {"IFOFFERED", "[ftp]\r\nencryption=IFOFFERED\r\n", "Encryption", "IfOffered"},
            {"None with blanks around", "[FTP]\r\nEncryption = None \r\n", "Encryption", "None"},
            {"unknown name is Required", "[FTP]\r\nEncryption=Optional\r\n", "Encryption",
             "Required"},
            {"typo of None is Required", "[FTP]\r\nEncryption=Nnoe\r\n", "Encryption", "Required"},
            {"number is Required", "[FTP]\r\nEncryption=0\r\n", "Encryption", "Required"},
            {"empty value is Required", "[FTP]\r\nEncryption=\r\n", "Encryption", "Required"},
            {"no pin", "[FTP]\r\nPort=21\r\n", "CertificateSha256", ""},
            {"empty pin", "[FTP]\r\nCertificateSha256=\r\n", "CertificateSha256", ""},
            {"quoted blank pin", "[FTP]\r\nCertificateSha256=\"  \"\r\n", "CertificateSha256", ""},
            {"atomic upload 0", "[File]\r\nAtomicUpload=0\r\n", "AtomicUpload", "0"},
            {"atomic upload 1", "[File]\r\nAtomicUpload=1\r\n", "AtomicUpload", "1"},
            {"atomic upload 2", "[File]\r\nAtomicUpload=2\r\n", "AtomicUpload", "1"},
            {"atomic upload not a number", "[File]\r\nAtomicUpload=no\r\n", "AtomicUpload", "1"},
            {"atomic upload in another section", "[FTP]\r\nAtomicUpload=0\r\n", "AtomicUpload",
             "1"},
            {"public address", "[File]\r\nPublicUrl=https://www.example.org/ip.html\r\n",
             "PublicUrl", "https://www.example.org/ip.html"},
        };
        // QTest needs a distinct name for each row; every case name in the table differs.
        for (const auto& row : cases)
            QTest::newRow(row.name)
                << QByteArray(row.file) << QString(row.field) << QByteArray(row.expected);
        // A 2000-byte Directory loads as its first 1023 bytes, so a longer value is cut to that
        // length.
        QTest::newRow("directory of 2000 bytes")
            << ("[File]\r\nDirectory=" + QByteArray(2000, 'd') + "\r\n")
            << QString("RemoteDirectory") << QByteArray(1023, 'd');

        // A pin in any spelling that names one fingerprint is held in one form.
        const struct {
            // The spellings below are the colon form, spaces in place of colons, and the openssl
            // line with its prefix; each one must load as PinHex.
            const char* name;
            QByteArray value;
        } pins[] = {
            {"pin in lower case", PinHex},
            {"pin in upper case", PinUpper},
            {"pin with colons", PinColons},
            {"pin with spaces", QByteArray(PinColons).replace(':', ' ')},
            {"pin as openssl prints it", "SHA256 Fingerprint=" + PinColons},
        };
        // Each row checks the same expected value, PinHex, whatever the spelling in the file.
        for (const auto& pin : pins)
            QTest::newRow(pin.name) << "[FTP]\r\nCertificateSha256=" + pin.value + "\r\n"
                                    << QString("CertificateSha256") << PinHex;

        // A pin that names no fingerprint is held as it stands: no certificate can match it,
        // where taking it as no pin would trust every certificate of the system's store.
        const QByteArray invalid[] = {PinHex.left(63), PinHex + "0", PinHex.left(40),
                                      "g" + PinHex.mid(1), "my server's certificate"};
        // The invalid values have 63, 65 and 40 digits, a first character that is not hex, and
        // free text; each must load byte for byte. The value is part of the row name, so the names
        // stay distinct.
        for (const QByteArray& value : invalid)
            QTest::newRow(("invalid pin " + value).constData())
                << "[FTP]\r\nCertificateSha256=" + value + "\r\n"
                << QString("CertificateSha256") << value;
    }
    // The SFTP keys: an existing file publishes over FTP as before; a protocol that names
    // neither counts as SFTP, so that no typo sends the password over FTP.
    void loadsTheSftpKeys_data() {
        // Same columns as loadsEachValue_data; the row helper puts the [FTP] header before every
        // row's lines.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        // A host key pin in the SHA256: prefixed form, used both as file input and as the expected
        // value.
        const QByteArray pin = "SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
        const auto row = [](const char* name, const QByteArray& lines, const char* field,
                            const QByteArray& expected) {
            // The header and the row's lines join as one QByteArray; the expected value passes
            // through unchanged.
            QTest::newRow(name) << "[FTP]\r\n" + lines << QString(field) << expected;
        };
        row("no protocol: FTP", "Port=21\r\n", "Protocol", "FTP");
        row("FTP", "Protocol=FTP\r\n", "Protocol", "FTP");
        row("ftp in lower case", "Protocol=ftp\r\n", "Protocol", "FTP");
        row("SFTP", "Protocol=SFTP\r\n", "Protocol", "SFTP");
        row("Sftp in mixed case", "Protocol=Sftp\r\n", "Protocol", "SFTP");
        row("unknown name: SFTP", "Protocol=FTPS\r\n", "Protocol", "SFTP");
        row("empty name: SFTP", "Protocol=\r\n", "Protocol", "SFTP");
        // Port rules for SFTP: with no Port key the default becomes 22. An explicit Port wins,
        // even 21, whichever of the two keys comes first.
        row("SFTP without a port: 22", "Protocol=SFTP\r\n", "Port", "22");
        row("SFTP with a port", "Protocol=SFTP\r\nPort=2222\r\n", "Port", "2222");
        row("SFTP with port 21", "Port=21\r\nProtocol=SFTP\r\n", "Port", "21");
        row("no key file", "Port=21\r\n", "KeyFile", "");
        row("key file", "KeyFile=/home/alice/.ssh/id_ed25519\r\n", "KeyFile",
            "/home/alice/.ssh/id_ed25519");
        row("no host key pin", "Port=21\r\n", "HostKeySha256", "");
        row("host key pin", "HostKeySha256=" + pin + "\r\n", "HostKeySha256", pin);
        // From a line that also holds the key size, the comment and the key type, only the SHA256:
        // token is kept.
        row("host key pin as ssh-keygen -lf prints it",
            "HostKeySha256=256 " + pin + " root@server (ED25519)\r\n", "HostKeySha256", pin);
        // As the certificate pin: held as it stands, so that no key matches it.
        row("invalid host key pin", "HostKeySha256=SHA256:short\r\n", "HostKeySha256",
            "SHA256:short");
    }
    // Writes the row's bytes, loads them, and compares the one named field.
    void loadsTheSftpKeys() {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        WriteBytes(path_, file);
        QCOMPARE(Field(Load(), field), expected);
    }

    // The SFTP keys are written once set, and kept once there.
    void savesTheSftpKeys() {
        WriteBytes(path_, "[FTP]\r\nPort=22\r\n");
        Loaded loaded = Load();
        loaded.transfer.Protocol = TTransferProtocol::Sftp;
        loaded.transfer.KeyFile = "/home/alice/.ssh/id_ed25519";
        loaded.transfer.HostKeySha256 = "SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
        // The check below expects the three keys next to each other, in the order Protocol,
        // KeyFile, HostKeySha256.
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        const QByteArray sftp = ReadBytes(path_);
        QVERIFY2(sftp.contains("Protocol=SFTP\r\nKeyFile=/home/alice/.ssh/id_ed25519\r\n"
                               "HostKeySha256=SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"
                               "\r\n"),
                 sftp.constData());
        const Loaded again = Load();
        QCOMPARE(again.transfer.Protocol, TTransferProtocol::Sftp);
        QCOMPARE(again.transfer.KeyFile, loaded.transfer.KeyFile);
        QCOMPARE(again.transfer.HostKeySha256, loaded.transfer.HostKeySha256);
        // Back to FTP: the keys stay in the file, with their new values.
        loaded.transfer.Protocol = TTransferProtocol::Ftp;
        // Cleared values are written as empty keys, not removed, as the check after this save
        // shows.
        loaded.transfer.KeyFile.clear();
        loaded.transfer.HostKeySha256.clear();
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        const QByteArray ftp = ReadBytes(path_);
        QVERIFY2(ftp.contains("Protocol=FTP\r\nKeyFile=\r\nHostKeySha256=\r\n"), ftp.constData());
        QCOMPARE(Load().transfer.Protocol, TTransferProtocol::Ftp);
    }

    // Shares its data table with nothing else; each row writes a new file over the one from init.
    void loadsEachValue() {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        WriteBytes(path_, file);
        QCOMPARE(Field(Load(), field), expected);
    }

    // A clear-text key is written by hand after the last save: it is the newer password.
    void clearTextKeyWinsOverTheStoredPassword() {
        // The clear-text key wins over a different stored entry, and the load copies its value
        // into the store.
        WriteBytes(path_, "[User]\r\nPassword=clear\r\n");
        stored_->entries[Std(path_)] = "stored";
        QCOMPARE(Load().ftp->Password, std::string("clear"));
        QCOMPARE(stored_->entries[Std(path_)], std::string("clear"));
        stored_->entries[Std(path_)] = ""; // an empty stored password is a password too
        // The first load took the Password line out of the file, so this second load finds no key
        // and gets the stored empty entry.
        QCOMPARE(Load().ftp->Password, std::string());
    }

    void unreadableStoreStillLoadsEverythingElse() {
        WriteBytes(path_, "[User]\r\nName=alice\r\n[Def]\r\nSetIpNo=2\r\n");
        // failReads makes every store read throw. The load has already filled the file's values by
        // then, as the checks after the throw show.
        stored_->failReads = true;
        Loaded loaded;
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError,
                                 LoadSettings(*loaded.ftp, loaded.transfer, *store_));
        QCOMPARE(loaded.ftp->Username, std::string("alice"));
        QCOMPARE(loaded.ftp->Password, std::string());
        // 2 comes from the file, while RemoteFileName keeps its default because the file has no
        // [File] section.
        QCOMPARE(loaded.transfer.AddressIndex, 2);
        QCOMPARE(loaded.transfer.RemoteFileName, std::string("ip.html"));
        // The store's failure stays with the values, so that no log-in goes out with a
        // password that is not the user's; a password saved anew ends it.
        QVERIFY(!loaded.transfer.PasswordError.empty());
        // A save that succeeds writes the password anew and clears PasswordError.
        stored_->failReads = false;
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QCOMPARE(loaded.transfer.PasswordError, std::string());
    }

    // The window's load leaves the store alone until the password is needed; what it then
    // reads is what LoadSettings would have read at once.
    void deferredPasswordIsReadAtItsFirstNeed_data() {
        // pending is PasswordPending right after the deferred load; reads is the number of store
        // reads expected across both LoadPendingPassword calls.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("storedBefore"); // "<none>": no entry
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<QByteArray>("setSince"); // what the program set after the load
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QByteArray>("password"); // after the first need
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("reads");
        const QByteArray plain = "[User]\r\nName=alice\r\n[Def]\r\nSetIpNo=2\r\n";
        QTest::newRow("stored entry") << plain << QByteArray("secret") << false << QByteArray()
                                      << true << QByteArray("secret") << false << 1;
        QTest::newRow("no entry") << plain << QByteArray("<none>") << false << QByteArray() << true
                                  << QByteArray() << false << 1;
        QTest::newRow("store that fails") << plain << QByteArray("secret") << true << QByteArray()
                                          << true << QByteArray() << true << 1;
        // A password set after the load wins: the pending read is skipped, so reads stays 0 and
        // the typed value remains.
        QTest::newRow("a password set since stands")
            << plain << QByteArray("secret") << false << QByteArray("typed") << true
            << QByteArray("typed") << false << 0;
        // A clear-text key is taken at the load itself, so nothing is pending and the store is
        // never read.
        QTest::newRow("clear-text key, moved at the load")
            << QByteArray("[User]\r\nName=alice\r\nPassword=clear\r\n[Def]\r\nSetIpNo=2\r\n")
            << QByteArray("secret") << false << QByteArray() << false << QByteArray("clear")
            << false << 0;
    }
    void deferredPasswordIsReadAtItsFirstNeed() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, storedBefore);
        QFETCH(bool, failReads);
        QFETCH(QByteArray, setSince);
        QFETCH(bool, pending);
        QFETCH(QByteArray, password);
        QFETCH(bool, fails);
        QFETCH(int, reads);
        WriteBytes(path_, file);
        if (storedBefore != "<none>")
            stored_->entries[Std(path_)] = storedBefore.toStdString();
        stored_->failReads = failReads;
        // The deferred path gets its store from this factory, not from an argument. The factory
        // builds stores over the same stored_, so their counters show up here.
        SetCredentialStoreFactory(
            [this] { return std::make_unique<TMemoryCredentialStore>(stored_); });
        Loaded loaded;
        LoadSettingsDeferringPassword(*loaded.ftp, loaded.transfer);
        // The deferred load must not touch the store at all.
        QCOMPARE(stored_->reads, 0);
        QCOMPARE(loaded.transfer.PasswordPending, pending);
        QCOMPARE(loaded.transfer.PasswordError, std::string());
        QCOMPARE(loaded.ftp->Username, std::string("alice"));
        QCOMPARE(loaded.transfer.AddressIndex, 2);
        // While pending, the password is still empty; otherwise it already holds the value
        // expected after the first need.
        QCOMPARE(QByteArray(loaded.ftp->Password.c_str()), pending ? QByteArray() : password);
        // An empty setSince stands for a program that set nothing after the load.
        if (!setSince.isEmpty())
            loaded.ftp->Password = setSince.toStdString();

        // The failing store row expects the throw here, and the checks after it still run.
        bool failed = false;
        try {
            LoadPendingPassword(*loaded.ftp, loaded.transfer);
        } catch (const ECredentialStoreError&) {
            failed = true;
        }
        // A second need asks nothing more.
        LoadPendingPassword(*loaded.ftp, loaded.transfer);
        // Reset before the checks: a failing QCOMPARE returns at once and would leave the factory
        // set for later tests.
        SetCredentialStoreFactory({});
        QCOMPARE(failed, fails);
        QCOMPARE(loaded.transfer.PasswordError.empty(), !fails);
        QCOMPARE(QByteArray::fromStdString(loaded.ftp->Password), password);
        QCOMPARE(stored_->reads, reads);
        QVERIFY(!loaded.transfer.PasswordPending);
    }

    // A save before the password was ever read leaves the stored one as it is.
    void saveWhilePendingKeepsTheStoredPassword() {
        // SaveSettings below takes no store argument. While the password is still pending it must
        // not write the store, so writes stays 0 and the next load finds the stored secret.
        WriteBytes(path_, "[User]\r\nName=alice\r\n");
        stored_->entries[Std(path_)] = "secret";
        SetCredentialStoreFactory(
            [this] { return std::make_unique<TMemoryCredentialStore>(stored_); });
        Loaded loaded;
        LoadSettingsDeferringPassword(*loaded.ftp, loaded.transfer);
        loaded.ftp->Port = 2121;
        SaveSettings(*loaded.ftp, loaded.transfer);
        const Loaded again = Load();
        // Reset before the checks, for the same reason as in the deferred test.
        SetCredentialStoreFactory({});
        QCOMPARE(stored_->writes, 0);
        QCOMPARE(again.ftp->Password, std::string("secret"));
        QCOMPARE(again.ftp->Port, uint16_t(2121));
    }

    // Starting from defaults, the save writes the sections in the order User, FTP, File, Def, with
    // CRLF line ends. The password goes to the store under the file path, never into the file.
    // AtomicUpload, PublicUrl and the SFTP keys are not written when the file had none of them.
    void saveCreatesTheSectionsInOrder() {
        Loaded loaded = Load();
        loaded.ftp->Password = "pw-not-in-file";
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QCOMPARE(ReadBytes(path_), QByteArray("[User]\r\nName=tovik\r\n"
                                              "[FTP]\r\nPort=21\r\nHostName=ftp.example.com\r\n"
                                              "Encryption=IfOffered\r\nCertificateSha256=\r\n"
                                              "[File]\r\nDirectory=public_html/\r\n"
                                              "RemoteFile=ip.html\r\n"
                                              "[Def]\r\nSetIpNo=0\r\n"));
        QCOMPARE(stored_->entries[Std(path_)], std::string("pw-not-in-file"));
    }

    // The load already kept only the low 16 bits, so the save writes that number in decimal: 70000
    // as 4464, -1 as 65535, 0x15 as 21.
    void saveWritesThePortAsItsLowSixteenBits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("70000") << QByteArray("70000") << QByteArray("4464");
        QTest::newRow("-1") << QByteArray("-1") << QByteArray("65535");
        QTest::newRow("0x15") << QByteArray("0x15") << QByteArray("21");
    }
    void saveWritesThePortAsItsLowSixteenBits() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        WriteBytes(path_, "[FTP]\r\nPort=" + text + "\r\n");
        Loaded loaded = Load();
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        // The file's only section is [FTP] and the save keeps it first, adding the missing
        // sections after it, so Port is its first key line.
        QVERIFY2(ReadBytes(path_).startsWith("[FTP]\r\nPort=" + written + "\r\n"),
                 ReadBytes(path_).constData());
    }

    // Comments, blank lines, unknown keys, an unknown section and LF line ends are all kept, and
    // only changed values are replaced. The Encryption and CertificateSha256 keys that [FTP]
    // lacked are inserted after its last key, also with LF ends.
    void unknownContentSurvivesASave() {
        const QByteArray before = "; hand-made\n"
                                  "[User]\n"
                                  "Name=alice\n"
                                  "Nickname=al ; mine\n"
                                  "\n"
                                  "[Proxy]\n"
                                  "Host=127.0.0.2\n"
                                  "\n"
                                  "[FTP]\n"
                                  "Port=2121\n"
                                  "HostName=ftp.example.org\n"
                                  "[File]\n"
                                  "Directory=www/\n"
                                  "RemoteFile=ip.html\n"
                                  "[Def]\n"
                                  "SetIpNo=1\n"
                                  "# trailer\n";
        WriteBytes(path_, before);
        Loaded loaded = Load();
        loaded.ftp->Username = "bob";
        loaded.transfer.AddressIndex = 3;
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QCOMPARE(ReadBytes(path_), QByteArray(before)
                                       .replace("Name=alice", "Name=bob")
                                       .replace("SetIpNo=1", "SetIpNo=3")
                                       .replace("HostName=ftp.example.org\n",
                                                "HostName=ftp.example.org\nEncryption=IfOffered\n"
                                                "CertificateSha256=\n"));
    }

    // The dialog does not show the upload keys: a save keeps their lines, also those that
    // the load read as something else.
    void uploadKeysSurviveASave() {
        // The [File] section holds AtomicUpload=0 and a PublicUrl; the AtomicUpload under [Other]
        // is not read, as the other-section rows of loadsEachValue show.
        const QByteArray before = "[User]\r\nName=alice\r\n"
                                  "[FTP]\r\nEncryption=None\r\nCertificateSha256=\r\n"
                                  "[File]\r\nAtomicUpload=0\r\n"
                                  "PublicUrl=https://www.example.org/ip.html\r\n"
                                  "Directory=www/\r\n[Def]\r\nSetIpNo=0\r\n"
                                  "[Other]\r\nAtomicUpload=maybe\r\n";
        WriteBytes(path_, before);
        Loaded loaded = Load();
        QCOMPARE(loaded.transfer.AtomicUpload, false);
        // These changes do not reach the file: the save keeps both lines as read. RemoteFile,
        // missing from [File], is added after Directory.
        loaded.transfer.AtomicUpload = true;
        loaded.transfer.PublicUrl = "http://changed.example.org/";
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        const QByteArray after = ReadBytes(path_);
        QVERIFY2(after.endsWith("[File]\r\nAtomicUpload=0\r\n"
                                "PublicUrl=https://www.example.org/ip.html\r\n"
                                "Directory=www/\r\nRemoteFile=ip.html\r\n[Def]\r\nSetIpNo=0\r\n"
                                "[Other]\r\nAtomicUpload=maybe\r\n"),
                 after.constData());
        const Loaded again = Load();
        QCOMPARE(again.transfer.AtomicUpload, false);
        QCOMPARE(again.transfer.PublicUrl, std::string("https://www.example.org/ip.html"));
    }

    // The pin is written in the form the certificate error and openssl show; a pin that
    // names no fingerprint goes back as it was read, so that a save never drops it.
    void savesThePinInItsDisplayForm_data() {
        // read is the pin as it stands in the file, and written is what the save must put there.
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("lower case") << PinHex << PinColons;
        // The prefix is in lower case here; it is still stripped.
        QTest::newRow("openssl output") << "sha256 Fingerprint=" + PinColons << PinColons;
        QTest::newRow("display form") << PinColons << PinColons;
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // 63 digits name no fingerprint, so the value goes back unchanged.
        QTest::newRow("63 digits") << PinHex.left(63) << PinHex.left(63);
        QTest::newRow("a name") << QByteArray("my server") << QByteArray("my server");
    }
    void savesThePinInItsDisplayForm() {
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, written);
        WriteBytes(path_, "[FTP]\r\nEncryption=Required\r\nCertificateSha256=" + read + "\r\n");
        Loaded loaded = Load();
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QVERIFY2(ReadBytes(path_).contains(
                     "[FTP]\r\nEncryption=Required\r\nCertificateSha256=" + written + "\r\n"),
                 ReadBytes(path_).constData());
        // Loading the written form gives the same held value, so a save followed by a load leaves
        // the pin as it was.
        QCOMPARE(Load().ftp->CertificateSha256, loaded.ftp->CertificateSha256);
    }

    void encryptionIsSavedByItsName_data() {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("written");
        // With no key, the default IfOffered is written; an unknown name was read as Required and
        // is written as Required.
        QTest::newRow("missing") << QByteArray() << QByteArray("IfOffered");
        QTest::newRow("none") << QByteArray("Encryption=none\r\n") << QByteArray("None");
        QTest::newRow("REQUIRED") << QByteArray("Encryption=REQUIRED\r\n")
                                  << QByteArray("Required");
        QTest::newRow("unknown") << QByteArray("Encryption=Always\r\n") << QByteArray("Required");
    }
    void encryptionIsSavedByItsName() {
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, written);
        // Any Encryption line comes before Port, so the check looks for the key just after a line
        // end.
        WriteBytes(path_, "[FTP]\r\n" + read + "Port=21\r\n");
        Loaded loaded = Load();
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QVERIFY2(ReadBytes(path_).contains("\r\nEncryption=" + written + "\r\n"),
                 ReadBytes(path_).constData());
    }

    // After the save, neither the Password key nor its value stays in the file, and a new load
    // takes the password from the store.
    void clearTextPasswordMovesIntoTheStore() {
        WriteBytes(path_, "[User]\r\nName=alice\r\nPassword=clear-secret\r\n[FTP]\r\nPort=21\r\n");
        Loaded loaded = Load();
        QCOMPARE(loaded.ftp->Password, std::string("clear-secret"));
        SaveSettings(*loaded.ftp, loaded.transfer, *store_);
        QCOMPARE(stored_->entries[Std(path_)], std::string("clear-secret"));
        const QByteArray after = ReadBytes(path_);
        QVERIFY2(!after.contains("Password"), after.constData());
        QVERIFY2(!after.contains("clear-secret"), after.constData());
        QCOMPARE(Load().ftp->Password, std::string("clear-secret"));
    }

    // A load moves a clear-text key into the store, whatever the store held, and takes it.
    void loadMovesTheClearTextKeyIntoTheStore_data() {
        QTest::addColumn<QByteArray>("storedBefore"); // "<none>": no entry
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<bool>("failWrites");
        QTest::addColumn<bool>("keyStays");
        QTest::addColumn<QByteArray>("storedAfter");
        QTest::newRow("no entry") << QByteArray("<none>") << false << false << false
                                  << QByteArray("clear-secret");
        QTest::newRow("the same entry")
            << QByteArray("clear-secret") << false << false << false << QByteArray("clear-secret");
        QTest::newRow("an older entry")
            << QByteArray("stored") << false << false << false << QByteArray("clear-secret");
        // A store that cannot be read is still written, so the key moves out of the file.
        QTest::newRow("a store that cannot be read is written")
            << QByteArray("stored") << true << false << false << QByteArray("clear-secret");
        // A refused write leaves the file and the old stored entry as they were, yet the load
        // still returns the clear-text value and no PasswordError.
        QTest::newRow("a store that refuses the write keeps the key")
            << QByteArray("stored") << false << true << true << QByteArray("stored");
    }
    void loadMovesTheClearTextKeyIntoTheStore() {
        QFETCH(QByteArray, storedBefore);
        QFETCH(bool, failReads);
        QFETCH(bool, failWrites);
        QFETCH(bool, keyStays);
        QFETCH(QByteArray, storedAfter);
        const QByteArray before =
            "[User]\r\nName=alice\r\nPassword=clear-secret\r\n[FTP]\r\nPort=2121\r\n";
        WriteBytes(path_, before);
        if (storedBefore != "<none>")
            stored_->entries[Std(path_)] = storedBefore.toStdString();
        stored_->failReads = failReads;
        stored_->failWrites = failWrites;
        const Loaded loaded = Load();
        QCOMPARE(loaded.ftp->Password, std::string("clear-secret"));
        QCOMPARE(loaded.transfer.PasswordError, std::string());
        QCOMPARE(loaded.ftp->Port, uint16_t(2121));
        QCOMPARE(ReadBytes(path_),
                 keyStays ? before : QByteArray("[User]\r\nName=alice\r\n[FTP]\r\nPort=2121\r\n"));
        const auto entry = stored_->entries.find(Std(path_));
        QCOMPARE(entry == stored_->entries.end() ? QByteArray("<none>")
                                                 : QByteArray::fromStdString(entry->second),
                 storedAfter);
        // With both failures off, every row's next load gives clear-secret: from the store where
        // the key moved, from the file where it stayed.
        stored_->failReads = stored_->failWrites = false;
        QCOMPARE(Load().ftp->Password, std::string("clear-secret"));
    }

    void failingStoreKeepsTheClearTextKeyAndStopsTheSave() {
        const QByteArray before = "[User]\r\nName=alice\r\nPassword=clear\r\n[FTP]\r\nPort=21\r\n";
        WriteBytes(path_, before);
        stored_->failWrites = true; // from the load on, which would move the key otherwise
        Loaded loaded = Load();
        // The write refused at the load leaves the file exactly as written, clear-text key
        // included.
        QCOMPARE(ReadBytes(path_), before);
        loaded.ftp->Username = "bob";
        loaded.ftp->Port = 2121;
        // The store's refusal surfaces as ECredentialStoreError, not as the file error.
        QVERIFY_THROWS_EXCEPTION(ECredentialStoreError,
                                 SaveSettings(*loaded.ftp, loaded.transfer, *store_));
        // The name before the password is written; the key stays; later values are not.
        QCOMPARE(ReadBytes(path_), QByteArray(before).replace("Name=alice", "Name=bob"));
    }

    void readOnlyFileFailsAtTheFirstKeyAndWritesNothing() {
        // The check depends on the read-only permission making every write fail.
        REQUIRE_UNPRIVILEGED();
        const QByteArray before = "[User]\r\nName=alice\r\nPassword=clear\r\n";
        WriteBytes(path_, before);
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner));
        Loaded loaded = Load();
        // The load's move of the clear-text key could not remove it from the file: the key
        // stays for a later run, the store holds its password meanwhile.
        QCOMPARE(loaded.ftp->Password, std::string("clear"));
        QCOMPARE(stored_->entries[Std(path_)], std::string("clear"));
        // Counts the writes the load made, so the check below shows the failing saves add none:
        // the file write fails before any password is written.
        const int writesOfTheLoad = stored_->writes;
        loaded.ftp->Username = "bob";
        ExpectWriteError([&] { SaveSettings(*loaded.ftp, loaded.transfer, *store_); });
        // SaveAddressIndex reports the same file error for the read-only file.
        ExpectWriteError([] { SaveAddressIndex(4); });
        QCOMPARE(ReadBytes(path_), before);
        QCOMPARE(stored_->writes, writesOfTheLoad);
    }

    // SaveAddressIndex changes only the SetIpNo value, keeping -2 negative, and never touches the
    // store.
    void addressIndexIsSavedAlone() {
        const QByteArray before = "[User]\r\nName=alice\r\n[Def]\r\nSetIpNo=0\r\n";
        WriteBytes(path_, before);
        SaveAddressIndex(-2);
        QCOMPARE(ReadBytes(path_), QByteArray(before).replace("SetIpNo=0", "SetIpNo=-2"));
        QCOMPARE(stored_->writes, 0);
    }

    // Values with blanks at the edges, quotes, a non-ASCII name, the highest port and a negative
    // index must survive a save and a load; Field compares them as bytes, and the password goes
    // through the store.
    void savedValuesLoadBackUnchanged() {
        Loaded saved;
        saved.ftp->Username = " user with blanks ";
        saved.ftp->Password = "p\"w'";
        saved.ftp->Port = 65535;
        saved.ftp->Hostname = "ftp.example.org ";
        saved.transfer.RemoteDirectory = "\"quoted\"/";
        saved.transfer.RemoteFileName = "ページ.html";
        saved.transfer.AddressIndex = -3;
        saved.ftp->Encryption = TFtpEncryption::None;
        saved.ftp->CertificateSha256 = PinHex.toStdString();
        SaveSettings(*saved.ftp, saved.transfer, *store_);
        const Loaded loaded = Load();
        for (const char* field :
             {"Username", "Password", "Port", "Hostname", "RemoteDirectory", "RemoteFileName",
              "AddressIndex", "Encryption", "CertificateSha256"})
            QCOMPARE(Field(loaded, field), Field(saved, field));
    }

    // A value with CR LF would split into new lines and a new section. The save throws the file
    // error instead, and no SetIpNo=9 line reaches the file.
    void valueThatBreaksALineStopsTheSave() {
        Loaded loaded = Load();
        loaded.ftp->Hostname = "ftp.x\r\n[Def]\r\nSetIpNo=9";
        ExpectWriteError([&] { SaveSettings(*loaded.ftp, loaded.transfer, *store_); });
        QVERIFY(!ReadBytes(path_).contains("SetIpNo=9"));
    }
};

// The class declares Q_OBJECT in this source file, so its moc output is included after it.
ORVANE_TEST(SettingsLoadSaveTest)
#include "settings_load_save_test.moc"
