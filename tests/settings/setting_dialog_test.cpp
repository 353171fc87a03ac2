/*
 * Tests the connection settings dialog on the offscreen platform: its layout, tab order, how it
 * loads and shows the settings, how OK checks, applies and saves them, and how cancelling leaves
 * them alone. Every test builds a dialog over the shared ftp_ and transfer_, drives its controls
 * by object name, then checks those two structures, the bytes of the INI file at path_, and, for
 * passwords, what secret-tool finds in the keyring. Error boxes never open; the hook set in
 * initTestCase collects their texts in errorBoxes_. init resets the file, the stored password and
 * both structures before each test, so each test starts from the defaults.
 */
#include "framework/application.h"
#include "framework/application_dir.h"
#include "net/ftp.h"
#include "settings/Setting.h"
#include "settings/address_settings.h"
#include "settings/encrypted_file_store.h"
#include "settings/secret_service_store.h"
#include "settings/settings.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>

using namespace settings_test;

namespace {

// One certificate's SHA-256 fingerprint, as held and as shown.
const QString PinHex = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
// The same fingerprint as PinHex in the form the dialog shows and the file keeps: 32 upper-case
// byte pairs joined by 31 colons, 95 characters, while T_FTP holds the lower-case PinHex.
const QString PinColons = "01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
                          "EE:FF:0F:1E:2D:3C:4B:5A:69:78";

} // namespace

// The connection settings dialog on Qt's offscreen platform, with a real Secret Service
// (tests/support/run-with-keyring.sh) and run unprivileged (tests/support/run-unprivileged.sh).
class SettingDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // The INI file in the temporary folder set as the application directory; the dialog reads and
    // writes this file.
    QString path_;
    // Created afresh in init, so the defaults of a new T_FTP (port 21) are what a test without a
    // file sees.
    std::unique_ptr<T_FTP> ftp_;
    TTransferSettings transfer_;
    // Texts of the error boxes the dialog raised, in order; tests clear it before the click whose
    // message they check.
    std::vector<std::string> errorBoxes_;

    // The dialog is bound to *ftp_ and transfer_: its creation fills them from the file, and OK
    // writes the edited values back into them, so both must outlive the dialog.
    std::unique_ptr<TORVSettingDialog> MakeDialog() {
        return std::make_unique<TORVSettingDialog>(*ftp_, transfer_);
    }

    // Finds a control by object name; a missing one ends the whole run with qFatal instead of
    // returning null, so a renamed control cannot make a test pass through a null pointer.
    template <typename Widget> static Widget* Child(QWidget& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    static QLineEdit* Edit(QWidget& dialog, const char* name) {
        return Child<QLineEdit>(dialog, name);
    }
    static QComboBox* EncryptionChoice(QWidget& dialog) {
        return Child<QComboBox>(dialog, "Encryption");
    }

    // Waits until the window is exposed, so the show handling that fills the edits has run before
    // a test reads or types into them.
    static void Show(QDialog& dialog) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

    // Clicks OK and expects the dialog to close, which only happens when every check on the edits
    // passed; a refused value keeps it open.
    static void PressOK(QDialog& dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    // Reads the password the way any Secret Service client sees it, by the path attribute; a
    // lookup that times out is killed and yields what it printed, often an empty string.
    static QString StoredPassword(const QString& settingsPath) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {"lookup", TSecretServiceStore::PathAttribute, settingsPath});
        if (!tool.waitForFinished(15000))
            tool.kill();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

private slots:
    // Refuses to run outside the keyring session so the user's own keyring is never touched.
    void initTestCase() {
        QVERIFY2(qgetenv("ORVANE_KEYRING_SESSION") == "1",
                 "start through tests/support/run-with-keyring.sh");
        QVERIFY(folder_.isValid());
        // The trailing "/" is passed along with the folder; path_ then names Orvane.INI inside it.
        SetApplicationDirectory(Std(folder_.path()) + "/");
        path_ = folder_.filePath("Orvane.INI");
        // The first argument of the hook is ignored; only the message text is kept for the tests
        // to compare.
        SetErrorBoxHook(
            [this](const std::string&, const std::string& text) { errorBoxes_.push_back(text); });
    }
    // Takes the hook and the application directory back before the folder QTemporaryDir deletes
    // goes away.
    void cleanupTestCase() {
        SetErrorBoxHook(nullptr);
        SetApplicationDirectory("");
    }
    // Restores owner write permission first, undoing the read-only mode that
    // failedSaveIsShownAndTheDialogClosesWithOK leaves on the file.
    void init() {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path_);
        // Removes the stored password through the user's store, so no password saved by an earlier
        // test reaches a first show.
        OpenCredentialStore()->Remove(Std(path_));
        ftp_ = std::make_unique<T_FTP>(nullptr);
        transfer_ = TTransferSettings{};
        errorBoxes_.clear();
    }

    // Checks the fixed size: equal minimum and maximum sizes mean the window cannot be resized.
    void formLooksAsDesigned() {
        auto dialog = MakeDialog();
        QCOMPARE(dialog->windowTitle(), QString("接続先設定"));
        QCOMPARE(dialog->size(), QSize(344, 320));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinMaxButtonsHint));
        // Only the decorations asked for: a window manager adds no minimise button of its own.
        QVERIFY(dialog->windowFlags() & Qt::CustomizeWindowHint);

        const QFontInfo font(dialog->font());
        QCOMPARE(font.family(), QString("IPAPGothic"));
        QCOMPARE(font.pixelSize(), 12);
        // The font must hold the kanji of the captions, not merely be named IPAPGothic.
        QVERIFY(QFontMetrics(dialog->font()).inFontUcs4(U'転'));
    }

    // Each row gives a label's name, caption and top, then its edit's name, top and width. Edits
    // sit in a column at x 128, 20 high, 24 apart, each label 8 px lower than its edit: host label
    // at 16, Server edit at 8. The gaps at 152 and 200 hold the encryption and protocol choices.
    void controlsSitWhereDesigned_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("labelY");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("editY");
        QTest::addColumn<int>("editWidth");
        QTest::newRow("host") << "Label2"
                              << "ホスト :" << 16 << "Server" << 8 << 201;
        QTest::newRow("port") << "Label3"
                              << "ポート :" << 40 << "Port" << 32 << 145;
        QTest::newRow("user") << "Label4"
                              << "ユーザー :" << 64 << "UserName" << 56 << 145;
        QTest::newRow("password") << "Label5"
                                  << "パスワード :" << 88 << "UserPassword" << 80 << 145;
        QTest::newRow("directory") << "Label6"
                                   << "転送先のパス :" << 112 << "InitialDirectory" << 104 << 145;
        QTest::newRow("remote file") << "Label7"
                                     << "転送後のファイル名 :" << 136 << "RemoteFile" << 128 << 145;
        QTest::newRow("certificate")
            << "Label9"
            << "証明書 SHA-256 :" << 184 << "CertificateSha256" << 176 << 201;
        QTest::newRow("key file") << "Label11"
                                  << "秘密鍵ファイル :" << 232 << "KeyFile" << 224 << 201;
        QTest::newRow("host key") << "Label12"
                                  << "ホスト鍵 SHA256 :" << 256 << "HostKeySha256" << 248 << 201;
    }
    // The label's own width must cover the caption as drawn in its font, so no caption is clipped.
    void controlsSitWhereDesigned() {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(int, labelY);
        QFETCH(QString, edit);
        QFETCH(int, editY);
        QFETCH(int, editWidth);
        auto dialog = MakeDialog();
        const auto* text = Child<QLabel>(*dialog, qPrintable(label));
        QCOMPARE(text->text(), caption);
        QCOMPARE(text->pos(), QPoint(8, labelY));
        // The caption fits, and stays clear of its edit.
        QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(caption));
        // The label ends left of x 128, where the edit column starts, so a caption never runs
        // under its edit.
        QVERIFY2(text->geometry().right() < 128, qPrintable(QString::number(text->width())));
        QCOMPARE(Edit(*dialog, qPrintable(edit))->geometry(), QRect(128, editY, editWidth, 20));
    }

    // The choice sits at 152, between the remote file edit at 128 and the certificate edit at 176.
    void encryptionChoiceSitsBelowTheFileName() {
        auto dialog = MakeDialog();
        const auto* label = Child<QLabel>(*dialog, "Label8");
        QCOMPARE(label->text(), QString("暗号化 :"));
        QCOMPARE(label->pos(), QPoint(8, 160));
        QVERIFY(label->geometry().right() < 128);
        const QComboBox* choice = EncryptionChoice(*dialog);
        QCOMPARE(choice->geometry(), QRect(128, 152, 145, 20));
        QVERIFY(!choice->isEditable());
        QStringList items;
        for (int i = 0; i < choice->count(); ++i)
            items << choice->itemText(i);
        // The item order fixes the indices other tests pick: 0 Required, 1 IfOffered, 2 None.
        QCOMPARE(items, QStringList({"必須 (Required)", "可能なら (IfOffered)", "なし (None)"}));
    }

    // The protocol below the pin; choosing one proposes its port while the port is the other
    // one's usual, and disables the other one's fields.
    void protocolChoiceProposesItsPort_data() {
        // Rows give the file, the protocol index to pick, the port shown as saved and the port
        // after picking. From port 21, SFTP proposes 22; from 2121 nothing changes, as 2121 is not
        // FTP's usual port; from 22 under SFTP, FTP proposes 21.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("port");
        QTest::newRow("SFTP from port 21") << QByteArray("[FTP]\r\nPort=21\r\n") << 1 << "21"
                                           << "22";
        QTest::newRow("SFTP from another port")
            << QByteArray("[FTP]\r\nPort=2121\r\n") << 1 << "2121"
            << "2121";
        QTest::newRow("FTP from port 22")
            << QByteArray("[FTP]\r\nPort=22\r\nProtocol=SFTP\r\n") << 0 << "22"
            << "21";
        QTest::newRow("FTP from another port")
            << QByteArray("[FTP]\r\nPort=2222\r\nProtocol=SFTP\r\n") << 0 << "2222"
            << "2222";
    }
    void protocolChoiceProposesItsPort() {
        QFETCH(QByteArray, file);
        QFETCH(int, item);
        QFETCH(QString, saved);
        QFETCH(QString, port);
        WriteBytes(path_, file);
        auto dialog = MakeDialog();
        Show(*dialog);
        auto* protocol = Child<QComboBox>(*dialog, "Protocol");
        QCOMPARE(protocol->geometry(), QRect(128, 200, 145, 20));
        QCOMPARE(Child<QLabel>(*dialog, "Label10")->text(), QString("プロトコル :"));
        QCOMPARE(protocol->itemText(0), QString("FTP / FTPS"));
        QCOMPARE(protocol->itemText(1), QString("SFTP (SSH)"));
        // Filled as saved: showing proposes nothing.
        QCOMPARE(Edit(*dialog, "Port")->text(), saved);
        protocol->setCurrentIndex(item);
        QCOMPARE(Edit(*dialog, "Port")->text(), port);
        // SFTP turns on the key file and host key edits and turns off the encryption choice and
        // the certificate pin; FTP turns them the other way.
        const bool sftp = item == 1;
        QCOMPARE(Edit(*dialog, "KeyFile")->isEnabled(), sftp);
        QCOMPARE(Edit(*dialog, "HostKeySha256")->isEnabled(), sftp);
        QCOMPARE(EncryptionChoice(*dialog)->isEnabled(), !sftp);
        QCOMPARE(Edit(*dialog, "CertificateSha256")->isEnabled(), !sftp);
        dialog->reject();
    }

    // OK saves the protocol, the key file and the pin, which may be pasted as ssh-keygen
    // prints it; a pin that is no such fingerprint is refused while SFTP is chosen.
    void okSavesTheSftpSettings() {
        // The file holds port 21, so choosing SFTP proposes 22, which OK later saves.
        WriteBytes(path_, "[FTP]\r\nPort=21\r\n");
        auto dialog = MakeDialog();
        Show(*dialog);
        Child<QComboBox>(*dialog, "Protocol")->setCurrentIndex(1);
        Edit(*dialog, "KeyFile")->setText("/home/alice/.ssh/id_ed25519");
        const QString pin = "SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
        // A host key that is no fingerprint: one error box naming the text, focus moves to that
        // edit, the dialog stays open and the file keeps its bytes.
        Edit(*dialog, "HostKeySha256")->setText("not a fingerprint");
        errorBoxes_.clear();
        QTest::mouseClick(Child<QPushButton>(*dialog, "OKBtn"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(errorBoxes_.size(), size_t(1));
        QVERIFY2(errorBoxes_[0].find("not a fingerprint") != std::string::npos,
                 errorBoxes_[0].c_str());
        QCOMPARE(dialog->focusWidget(), Edit(*dialog, "HostKeySha256"));
        QCOMPARE(ReadBytes(path_), QByteArray("[FTP]\r\nPort=21\r\n"));

        errorBoxes_.clear();
        // A line as ssh-keygen prints it, with bit count, comment and key type around the
        // fingerprint; only the "SHA256:" token is held and saved.
        Edit(*dialog, "HostKeySha256")->setText("256 " + pin + " root@server (ED25519)");
        PressOK(*dialog);
        QVERIFY(errorBoxes_.empty());
        QCOMPARE(transfer_.Protocol, TTransferProtocol::Sftp);
        QCOMPARE(ftp_->Port, uint16_t(22));
        QCOMPARE(transfer_.KeyFile, std::string("/home/alice/.ssh/id_ed25519"));
        QCOMPARE(transfer_.HostKeySha256, Std(pin));
        const QByteArray written = ReadBytes(path_);
        QVERIFY2(written.contains("Port=22\r\n"), written.constData());
        // The three SFTP keys are written in this order, one right after another.
        QVERIFY2(written.contains("Protocol=SFTP\r\nKeyFile=/home/alice/.ssh/id_ed25519\r\n"
                                  "HostKeySha256=" +
                                  pin.toLatin1() + "\r\n"),
                 written.constData());
    }

    // OK is the default button, which is what lets Return in an edit accept the dialog.
    void buttonsSitWhereDesigned() {
        auto dialog = MakeDialog();
        auto* ok = Child<QPushButton>(*dialog, "OKBtn");
        auto* cancel = Child<QPushButton>(*dialog, "CancelBtn");
        QCOMPARE(ok->text(), QString("OK"));
        QCOMPARE(cancel->text(), QString("ｷｬﾝｾﾙ"));
        QCOMPARE(ok->geometry(), QRect(95, 292, 75, 25));
        QCOMPARE(cancel->geometry(), QRect(175, 292, 75, 25));
        QVERIFY(ok->isDefault());
    }

    // Walks the focus chain from OK, keeping only widgets that take Tab focus, so labels drop out;
    // the chain ends when it comes back to OK, and the guard of 100 steps ends a chain that never
    // does.
    void tabOrderFollowsTheForm() {
        auto dialog = MakeDialog();
        QStringList order;
        QWidget* widget = Child<QPushButton>(*dialog, "OKBtn");
        for (int guard = 0; guard < 100; ++guard) {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
            if (widget->objectName() == "OKBtn")
                break;
        }
        QCOMPARE(order,
                 QStringList({"OKBtn", "CancelBtn", "Server", "Port", "UserName", "UserPassword",
                              "InitialDirectory", "RemoteFile", "Encryption", "CertificateSha256",
                              "Protocol", "KeyFile", "HostKeySha256", "SelectPublic"}));
    }

    // "publish the router's public address" is [Address] SelectPublic: shown as saved,
    // written by OK when it changed, and left out of a file that never had it.
    void selectPublicIsTheRoutersAddressChoice() {
        // The file has no [Address] section; the same dialog is shown three times, and each show
        // fills the check box again from the settings.
        WriteBytes(path_, "[FTP]\r\nPort=21\r\n");
        auto dialog = MakeDialog();
        Show(*dialog);
        auto* selectPublic = Child<QCheckBox>(*dialog, "SelectPublic");
        QCOMPARE(selectPublic->text(), QStringLiteral("ルーターの公開アドレスを公開する"));
        QVERIFY(!selectPublic->isChecked());
        PressOK(*dialog);
        // Unchanged and never saved, the choice is not written at all.
        QVERIFY2(!ReadBytes(path_).contains("SelectPublic"), ReadBytes(path_).constData());

        Show(*dialog);
        selectPublic->setChecked(true);
        PressOK(*dialog);
        QVERIFY2(ReadBytes(path_).contains("[Address]\r\nSelectPublic=1\r\n"),
                 ReadBytes(path_).constData());
        // Read back from the file, not from the dialog.
        QVERIFY(LoadAddressSettings().SelectPublic);

        Show(*dialog);
        QVERIFY(selectPublic->isChecked());
        selectPublic->setChecked(false);
        PressOK(*dialog);
        QVERIFY(!LoadAddressSettings().SelectPublic);
    }

    // Creation alone, without a show, fills ftp_ and transfer_ from the file, including a
    // clear-text Password in [User] and [Def] SetIpNo as the address index.
    void creationLoadsTheSettings() {
        WriteBytes(path_, "[User]\r\nName=alice\r\nPassword=clear\r\n[FTP]\r\nPort=2121\r\n"
                          "HostName=ftp.example.org\r\n[File]\r\nDirectory=www/\r\n"
                          "RemoteFile=where.html\r\n[Def]\r\nSetIpNo=2\r\n");
        auto dialog = MakeDialog();
        QCOMPARE(ftp_->Username, std::string("alice"));
        QCOMPARE(ftp_->Password, std::string("clear"));
        QCOMPARE(ftp_->Port, uint16_t(2121));
        QCOMPARE(ftp_->Hostname, std::string("ftp.example.org"));
        QCOMPARE(transfer_.RemoteDirectory, std::string("www/"));
        QCOMPARE(transfer_.RemoteFileName, std::string("where.html"));
        QCOMPARE(transfer_.AddressIndex, 2);
        QVERIFY(!dialog->isVisible());
        QVERIFY(errorBoxes_.empty());
    }

    // A settings file from before encryption: the dialog offers what the load chose.
    void fileWithoutEncryptionShowsIfOffered() {
        // The file has no Encryption key and no pin; the shown choice is what the load picked.
        WriteBytes(path_, "[User]\r\nName=alice\r\n[FTP]\r\nPort=21\r\n");
        auto dialog = MakeDialog();
        Show(*dialog);
        QCOMPARE(EncryptionChoice(*dialog)->currentText(), QString("可能なら (IfOffered)"));
        QCOMPARE(Edit(*dialog, "CertificateSha256")->text(), QString());
        dialog->reject();
    }

    // The creation leaves the credential store alone (the window's start does not wait for
    // it); the first show reads the password, tells why it cannot, and shows the rest.
    void firstShowTellsOfAnUnreadablePasswordAndGoesOn() {
        // The entry file of the encrypted store gets bytes that are not a sealed password, so
        // reading the password from it fails.
        WriteBytes(path_, "[User]\r\nName=alice\r\n");
        const TEncryptedFileStore encrypted;
        const QString entry = QString::fromStdString(encrypted.EntryFilePath(Std(path_)));
        // The store's folder may not exist yet in the test home, so it is made before the entry
        // file is written.
        QVERIFY(QDir().mkpath(QString::fromStdString(encrypted.Folder())));
        WriteBytes(entry, "not a sealed password");
        auto dialog = MakeDialog();
        // No box yet: creation does not read the password, and the remote file name is the default
        // "ip.html".
        QVERIFY(errorBoxes_.empty());
        QCOMPARE(ftp_->Username, std::string("alice"));
        QCOMPARE(transfer_.RemoteFileName, std::string("ip.html"));
        Show(*dialog);
        // The broken entry goes right after the show so nothing later reads it; the one box must
        // name its path.
        QFile::remove(entry);
        QCOMPARE(errorBoxes_.size(), size_t(1));
        QVERIFY2(QString::fromStdString(errorBoxes_[0]).contains(entry), errorBoxes_[0].c_str());
        QVERIFY(!transfer_.PasswordError.empty()); // no log-in goes out without the password
        QCOMPARE(Edit(*dialog, "UserName")->text(), QString("alice"));
        QCOMPARE(Edit(*dialog, "UserPassword")->text(), QString());
        dialog->reject();
        Show(*dialog); // asked once: a later show does not ask again
        QCOMPARE(errorBoxes_.size(), size_t(1));
        dialog->reject();
    }

    // The password kept in the Secret Service reaches the dialog at its first show, and a
    // save of other values keeps it.
    void firstShowReadsTheStoredPassword() {
        WriteBytes(path_, "[User]\r\nName=erin\r\n");
        // Written through the user's store, so both the Secret Service entry and the encrypted
        // copy hold it.
        OpenCredentialStore()->Write(Std(path_), "erin's secret");
        auto dialog = MakeDialog();
        Show(*dialog);
        QCOMPARE(Edit(*dialog, "UserPassword")->text(), QString("erin's secret"));
        // Only the port changes, so OK saves with the password as shown, and the keyring entry
        // must still hold it afterwards.
        Edit(*dialog, "Port")->setText("2121");
        PressOK(*dialog);
        QVERIFY(errorBoxes_.empty());
        QCOMPARE(StoredPassword(path_), QString("erin's secret"));
        QCOMPARE(ftp_->Password, std::string("erin's secret"));
    }

    // Values are set after creation and before the show, so the edits show what ftp_ and transfer_
    // hold at show time, not what the file held at creation.
    void everyShowFillsTheEdits() {
        auto dialog = MakeDialog();
        ftp_->Username = "bob";
        ftp_->Password = "pw";
        ftp_->Port = 990;
        ftp_->Hostname = "ftp.example.net";
        transfer_.RemoteDirectory = "pub/";
        transfer_.RemoteFileName = "index.html";
        ftp_->Encryption = TFtpEncryption::None;
        ftp_->CertificateSha256 = Std(PinHex);
        Show(*dialog);
        QCOMPARE(Edit(*dialog, "UserName")->text(), QString("bob"));
        QCOMPARE(Edit(*dialog, "UserPassword")->text(), QString("pw"));
        QCOMPARE(Edit(*dialog, "Port")->text(), QString("990"));
        QCOMPARE(Edit(*dialog, "Server")->text(), QString("ftp.example.net"));
        QCOMPARE(Edit(*dialog, "InitialDirectory")->text(), QString("pub/"));
        QCOMPARE(Edit(*dialog, "RemoteFile")->text(), QString("index.html"));
        QCOMPARE(EncryptionChoice(*dialog)->currentText(), QString("なし (None)"));
        // The held lower-case hex is shown in its colon form.
        QCOMPARE(Edit(*dialog, "CertificateSha256")->text(), PinColons);

        // Typed, then cancelled: the next show brings back the values.
        Edit(*dialog, "Server")->setText("typed.example.net");
        EncryptionChoice(*dialog)->setCurrentIndex(0);
        Edit(*dialog, "CertificateSha256")->setText("typed");
        // Cancel applies nothing, so ftp_ keeps the host and the encryption set above.
        QTest::mouseClick(Child<QPushButton>(*dialog, "CancelBtn"), Qt::LeftButton);
        QCOMPARE(ftp_->Hostname, std::string("ftp.example.net"));
        QCOMPARE(ftp_->Encryption, TFtpEncryption::None);
        Show(*dialog);
        QCOMPARE(Edit(*dialog, "Server")->text(), QString("ftp.example.net"));
        QCOMPARE(EncryptionChoice(*dialog)->currentText(), QString("なし (None)"));
        QCOMPARE(Edit(*dialog, "CertificateSha256")->text(), PinColons);
        dialog->reject();
    }

    // The frame's centre may be 2 px off the screen centre in all, for rounding an odd size.
    void showsCentredOnTheScreen() {
        auto dialog = MakeDialog();
        Show(*dialog);
        const QPoint centre = dialog->screen()->availableGeometry().center();
        QVERIFY2((dialog->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2")
                                .arg(dialog->frameGeometry().center().x())
                                .arg(dialog->frameGeometry().center().y())));
        dialog->reject();
    }

    // A show event marked spontaneous, as the window system sends when the window comes back, must
    // not fill the edits again and overwrite what was typed.
    void spontaneousShowKeepsWhatIsTyped() {
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "Server")->setText("half typed");
        QShowEvent fromTheWindowSystem;
        QSpontaneKeyEvent::setSpontaneous(&fromTheWindowSystem);
        // The event goes through notify straight to the dialog, as a real window system event
        // would.
        QCoreApplication::instance()->notify(dialog.get(), &fromTheWindowSystem);
        QCOMPARE(Edit(*dialog, "Server")->text(), QString("half typed"));
        dialog->reject();
    }

    // Four characters show four stars; typing "a b" shows three, the blank counted like any
    // character.
    void passwordShowsStars() {
        auto dialog = MakeDialog();
        ftp_->Password = "four";
        Show(*dialog);
        QLineEdit* password = Edit(*dialog, "UserPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->displayText(), QString("****"));
        password->clear();
        password->setFocus();
        QTest::keyClicks(password, "a b");
        QCOMPARE(password->text(), QString("a b"));
        QCOMPARE(password->displayText(), QString("***")); // no last character left visible
        dialog->reject();
    }

    // A "$" prefix reads the rest as hexadecimal and leading blanks are allowed: "$50" is 80,
    // "$FFFF" is 65535. The file and the next show get the decimal form.
    void okCopiesThePortByTheNumberRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("$50") << "$50" << 80;
        QTest::newRow("leading blanks") << "  80" << 80;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        QTest::newRow("$FFFF") << "$FFFF" << 65535;
        QTest::newRow("port 2121") << "2121" << 2121;
    }
    void okCopiesThePortByTheNumberRule() {
        QFETCH(QString, text);
        QFETCH(int, port);
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "Port")->setText(text);
        PressOK(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(int(ftp_->Port), port);
        QVERIFY(ReadBytes(path_).contains("\r\nPort=" + QByteArray::number(port) + "\r\n"));
        Show(*dialog);
        QCOMPARE(Edit(*dialog, "Port")->text(), QString::number(port));
        dialog->reject();
    }

    // A port that is no number, or a number outside 1 to 65535, is refused with the reason;
    // the dialog stays open and nothing is applied or saved (they used to become 21, or the
    // number's low 16 bits, without a word: 99999 was saved as 34463).
    void okRefusesAPortThatIsNoNumber_data() {
        // Only the "$" form is hexadecimal, so "0x15" is refused; blanks are allowed before the
        // digits but not after. "$10000" is 65536, one above the range, and "-1" reads as a number
        // yet falls outside it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        const QString noNumber = "is not a number";
        const QString outside = "is not between 1 and 65535";
        QTest::newRow("0x15 is no number here") << "0x15" << noNumber;
        QTest::newRow("trailing blank") << "80 " << noNumber;
        QTest::newRow("empty") << "" << noNumber;
        QTest::newRow("letters") << "ftp" << noNumber;
        QTest::newRow("99999x") << "99999x" << noNumber;
        QTest::newRow("99999") << "99999" << outside;
        QTest::newRow("70000") << "70000" << outside;
        QTest::newRow("65536") << "65536" << outside;
        QTest::newRow("$10000") << "$10000" << outside;
        QTest::newRow("0") << "0" << outside;
        QTest::newRow("-1") << "-1" << outside;
    }
    void okRefusesAPortThatIsNoNumber() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // The file holds port 2121 and the server edit is changed too, so the checks below can
        // tell that neither value was applied nor written.
        WriteBytes(path_, "[FTP]\r\nPort=2121\r\n");
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "Port")->setText(text);
        Edit(*dialog, "Server")->setText("changed.example.org");
        errorBoxes_.clear();
        QTest::mouseClick(Child<QPushButton>(*dialog, "OKBtn"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // The whole message is compared: the text as typed in quotes, then the reason.
        QCOMPARE(errorBoxes_, std::vector<std::string>{"The port \"" + Std(text) + "\" " +
                                                       Std(reason) + "; nothing was saved."});
        QCOMPARE(ftp_->Port, uint16_t(2121));
        QVERIFY(ftp_->Hostname != "changed.example.org");
        QCOMPARE(ReadBytes(path_), QByteArray("[FTP]\r\nPort=2121\r\n"));
        dialog->reject();
    }

    // The choice and the pin as the user picks and pastes them; the file gets the choice's
    // name and the pin in its colon form.
    void okSavesTheEncryptionAndThePin_data() {
        // Rows give the choice's index, the text typed into the pin edit, the expected encryption,
        // the pin as held in lower-case hex and the lines expected right after [FTP]. An openssl
        // "SHA256 Fingerprint=" prefix, blanks around the pin, blanks instead of colons and lower
        // case are all accepted; a pin of blanks alone is no pin.
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QByteArray>("written");
        const QByteArray colons = PinColons.toLatin1();
        QTest::newRow("Required, pin in lower case")
            << 0 << PinHex << int(TFtpEncryption::Required) << PinHex
            << "Encryption=Required\r\nCertificateSha256=" + colons + "\r\n";
        QTest::newRow("Required, openssl's output pasted")
            << 0 << "SHA256 Fingerprint=" + PinColons << int(TFtpEncryption::Required) << PinHex
            << "Encryption=Required\r\nCertificateSha256=" + colons + "\r\n";
        QTest::newRow("IfOffered, pin with spaces around")
            << 1 << "  " + PinColons.toLower().replace(':', ' ') + " "
            << int(TFtpEncryption::IfOffered) << PinHex
            << "Encryption=IfOffered\r\nCertificateSha256=" + colons + "\r\n";
        QTest::newRow("None, no pin") << 2 << QString() << int(TFtpEncryption::None) << QString()
                                      << QByteArray("Encryption=None\r\nCertificateSha256=\r\n");
        QTest::newRow("Required, blank pin is no pin")
            << 0 << QString("   ") << int(TFtpEncryption::Required) << QString()
            << QByteArray("Encryption=Required\r\nCertificateSha256=\r\n");
    }
    void okSavesTheEncryptionAndThePin() {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(int, encryption);
        QFETCH(QString, pin);
        QFETCH(QByteArray, written);
        // The file starts with None and the broken pin "AB", both replaced by what the row picks
        // and types.
        WriteBytes(path_, "[FTP]\r\nEncryption=None\r\nCertificateSha256=AB\r\n");
        auto dialog = MakeDialog();
        Show(*dialog);
        EncryptionChoice(*dialog)->setCurrentIndex(item);
        Edit(*dialog, "CertificateSha256")->setText(typed);
        PressOK(*dialog);
        QVERIFY(errorBoxes_.empty());
        QCOMPARE(int(ftp_->Encryption), encryption);
        QCOMPARE(ftp_->CertificateSha256, Std(pin));
        // The two keys must follow the [FTP] header directly, in this order.
        QVERIFY2(ReadBytes(path_).contains("[FTP]\r\n" + written), ReadBytes(path_).constData());
    }

    // A pin that is no SHA-256 fingerprint is refused with the reason, like a port that is no
    // number: the dialog stays open and nothing is applied or saved.
    void okRefusesAPinThatIsNoFingerprint_data() {
        // Rows are one digit short, one too many, the 59 characters of a SHA-1 in colon form (20
        // pairs, 19 colons), one digit that is no hex, and a name.
        QTest::addColumn<QString>("text");
        QTest::newRow("63 digits") << PinHex.left(63);
        QTest::newRow("65 digits") << PinHex + "0";
        QTest::newRow("SHA-1 length") << PinColons.left(59);
        QTest::newRow("not hex") << "g" + PinHex.mid(1);
        QTest::newRow("a name") << "my server";
    }
    void okRefusesAPinThatIsNoFingerprint() {
        QFETCH(QString, text);
        const QByteArray before = "[FTP]\r\nPort=2121\r\nEncryption=None\r\n";
        WriteBytes(path_, before);
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "Server")->setText("changed.example.org");
        // Required is picked so that the pin matters; the refusal must leave even this choice
        // unapplied.
        EncryptionChoice(*dialog)->setCurrentIndex(0);
        Edit(*dialog, "CertificateSha256")->setText(text);
        errorBoxes_.clear();
        QTest::mouseClick(Child<QPushButton>(*dialog, "OKBtn"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(errorBoxes_, std::vector<std::string>{
                                  "The certificate fingerprint \"" + Std(text) +
                                  "\" is not 64 hexadecimal digits (SHA-256); nothing was saved."});
        QCOMPARE(dialog->focusWidget(), Edit(*dialog, "CertificateSha256"));
        QCOMPARE(ftp_->Encryption, TFtpEncryption::None);
        // The file held no pin, so ftp_ keeps the empty one.
        QCOMPARE(ftp_->CertificateSha256, std::string());
        QVERIFY(ftp_->Hostname != "changed.example.org");
        QCOMPARE(ReadBytes(path_), before);
        dialog->reject();
    }

    // A broken pin in the file is shown as written and must be mended (or cleared) before OK
    // saves anything; until then it matches no certificate.
    void brokenPinFromTheFileIsShownAndMustBeMended() {
        // "AB:CD" is no fingerprint, yet loading keeps it as written rather than dropping it.
        const QByteArray before = "[FTP]\r\nEncryption=Required\r\nCertificateSha256=AB:CD\r\n";
        WriteBytes(path_, before);
        auto dialog = MakeDialog();
        QCOMPARE(ftp_->CertificateSha256, std::string("AB:CD"));
        Show(*dialog);
        QCOMPARE(Edit(*dialog, "CertificateSha256")->text(), QString("AB:CD"));
        QTest::mouseClick(Child<QPushButton>(*dialog, "OKBtn"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(errorBoxes_.size(), size_t(1));
        QCOMPARE(ReadBytes(path_), before);

        // The colon form is accepted and held as lower-case hex.
        Edit(*dialog, "CertificateSha256")->setText(PinColons);
        PressOK(*dialog);
        QCOMPARE(ftp_->CertificateSha256, Std(PinHex));
        QVERIFY(ReadBytes(path_).contains("CertificateSha256=" + PinColons.toLatin1() + "\r\n"));
    }

    // Nothing is trimmed or converted on OK: blanks around the host, the password and the
    // directory are kept, and an empty user name stays empty.
    void okTakesTextsExactlyAsTyped() {
        auto dialog = MakeDialog();
        // An address index the dialog has no control for; OK still writes it as SetIpNo.
        transfer_.AddressIndex = 5;
        Show(*dialog);
        Edit(*dialog, "Server")->setText("ftp.example.org ");
        Edit(*dialog, "UserName")->setText("");
        Edit(*dialog, "UserPassword")->setText(" secret ");
        Edit(*dialog, "InitialDirectory")->setText(" www/");
        Edit(*dialog, "RemoteFile")->setText("ページ.html");
        PressOK(*dialog);
        QCOMPARE(ftp_->Hostname, std::string("ftp.example.org "));
        QCOMPARE(ftp_->Username, std::string());
        QCOMPARE(ftp_->Password, std::string(" secret "));
        QCOMPARE(transfer_.RemoteDirectory, std::string(" www/"));
        QCOMPARE(transfer_.RemoteFileName, std::string("ページ.html"));
        // All seven values are written, the index the dialog does not show included.
        const QByteArray file = ReadBytes(path_);
        // A host ending in a blank is written in quotes.
        QVERIFY2(file.contains("SetIpNo=5") && file.contains("HostName=\"ftp.example.org \""),
                 file.constData());
        // The password goes to the keyring only, never into the file.
        QVERIFY2(!file.contains("secret"), file.constData());
        QCOMPARE(StoredPassword(path_), QString(" secret "));
    }

    // Bytes that are not UTF-8 cannot be shown as typed text; an OK that leaves these edits as
    // shown must keep the held bytes and not replace them with the edits' text.
    void okWithoutChangesKeepsBytesTheEditCannotShow() {
        auto dialog = MakeDialog();
        ftp_->Password = "\x83\x70\x83\x58"; // Shift-JIS, from a Windows settings file
        transfer_.RemoteDirectory = "\x83\x65/";
        Show(*dialog);
        PressOK(*dialog);
        QCOMPARE(ftp_->Password, std::string("\x83\x70\x83\x58"));
        QCOMPARE(transfer_.RemoteDirectory, std::string("\x83\x65/"));
    }

    // Return in an edit presses the default OK button, which applies and creates the file.
    void enterPressesOK() {
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "Server")->setText("enter.example.org");
        QTest::keyClick(Edit(*dialog, "Server"), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(ftp_->Hostname, std::string("enter.example.org"));
        QVERIFY(QFile::exists(path_));
    }

    void cancellingChangesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("escape key") << 1;
        QTest::newRow("close box") << 2;
    }
    // init wrote no file, so the port before editing is T_FTP's default 21 and no file may exist
    // afterwards.
    void cancellingChangesNothing() {
        QFETCH(int, how);
        auto dialog = MakeDialog();
        const std::string host = ftp_->Hostname;
        Show(*dialog);
        Edit(*dialog, "Server")->setText("changed.example.org");
        Edit(*dialog, "Port")->setText("2121");
        // 0 clicks Cancel, 1 presses Escape in an edit, 2 closes the window as its close box
        // would.
        if (how == 0)
            QTest::mouseClick(Child<QPushButton>(*dialog, "CancelBtn"), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(Edit(*dialog, "Server"), Qt::Key_Escape);
        else
            dialog->close();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(ftp_->Hostname, host);
        QCOMPARE(ftp_->Port, uint16_t(21));
        QVERIFY(!QFile::exists(path_));
    }

    void failedSaveIsShownAndTheDialogClosesWithOK() {
        // Skipped when privileged, since such a process may write the file despite its read-only
        // mode.
        REQUIRE_UNPRIVILEGED();
        const QByteArray before = "[User]\r\nName=alice\r\n";
        WriteBytes(path_, before);
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner));
        auto dialog = MakeDialog();
        Show(*dialog);
        Edit(*dialog, "UserName")->setText("bob");
        Edit(*dialog, "Port")->setText("2121");
        // OK still closes and accepts; the failed write is told in one box, and the values already
        // copied into ftp_ stay.
        PressOK(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(errorBoxes_, std::vector<std::string>{Std(path_) + " に書き込めません."});
        QCOMPARE(ftp_->Username, std::string("bob")); // the copied values stay in effect
        QCOMPARE(ftp_->Port, uint16_t(2121));
        QCOMPARE(ReadBytes(path_), before);
    }

    // The inner block destroys the dialog before a fresh T_FTP and transfer settings load the file
    // and the password store, as a new run would.
    void settingsSurviveARestart() {
        {
            auto dialog = MakeDialog();
            transfer_.AddressIndex = 1;
            Show(*dialog);
            Edit(*dialog, "Server")->setText("ftp.example.org");
            Edit(*dialog, "Port")->setText("$50");
            Edit(*dialog, "UserName")->setText("carol");
            Edit(*dialog, "UserPassword")->setText("carol's secret");
            Edit(*dialog, "InitialDirectory")->setText("htdocs/");
            Edit(*dialog, "RemoteFile")->setText("here.html");
            EncryptionChoice(*dialog)->setCurrentIndex(0);
            Edit(*dialog, "CertificateSha256")->setText(PinHex.toUpper());
            PressOK(*dialog);
        }
        QVERIFY(errorBoxes_.empty());
        QVERIFY(!ReadBytes(path_).contains("secret"));

        T_FTP restarted(nullptr);
        TTransferSettings transfer;
        LoadSettings(restarted, transfer);
        QCOMPARE(restarted.Hostname, std::string("ftp.example.org"));
        // "$50" was saved as decimal 80.
        QCOMPARE(restarted.Port, uint16_t(80));
        QCOMPARE(restarted.Username, std::string("carol"));
        QCOMPARE(restarted.Password, std::string("carol's secret"));
        QCOMPARE(transfer.RemoteDirectory, std::string("htdocs/"));
        QCOMPARE(transfer.RemoteFileName, std::string("here.html"));
        QCOMPARE(transfer.AddressIndex, 1);
        QCOMPARE(restarted.Encryption, TFtpEncryption::Required);
        // The upper-case pin typed is held as lower-case hex.
        QCOMPARE(restarted.CertificateSha256, Std(PinHex));
    }

    // A clear-text password from an older file reaches ftp_ on creation; OK moves it into the
    // keyring and removes the Password key and its value from the file.
    void clearTextPasswordMovesIntoTheKeyring() {
        WriteBytes(path_, "[User]\r\nName=dave\r\nPassword=old-clear\r\n");
        auto dialog = MakeDialog();
        QCOMPARE(ftp_->Password, std::string("old-clear"));
        Show(*dialog);
        PressOK(*dialog);
        QVERIFY(errorBoxes_.empty());
        const QByteArray file = ReadBytes(path_);
        QVERIFY2(!file.contains("Password") && !file.contains("old-clear"), file.constData());
        QCOMPARE(StoredPassword(path_), QString("old-clear"));
    }
};

ORVANE_TEST(SettingDialogTest)
#include "setting_dialog_test.moc"
