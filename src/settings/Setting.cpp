#include "settings/Setting.h"

#include "framework/application.h"
#include "framework/number_rule.h"
#include "net/certificate_fingerprint.h"
#include "net/ftp.h"
#include "net/sftp/host_key_fingerprint.h"
#include "settings/address_settings.h"
#include "settings/password_char_style.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 320;
constexpr int LabelX = 8;
constexpr int EditX = 128;
constexpr int EditHeight = 20;
constexpr int ButtonY = 292;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

// "ＭＳ Ｐゴシック", 12 pixels: a proportional Japanese gothic that Debian ships.
QFont DialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPixelSize(12);
    return font;
}

QString ToText(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

// The edit's text as bytes. A value whose bytes are no valid UTF-8 (a Shift-JIS directory
// from a Windows settings file) cannot survive the edit; left as shown, it keeps its bytes.
std::string ToBytes(const QLineEdit* edit, const std::string& current) {
    if (edit->text() == ToText(current))
        return current;
    return edit->text().toStdString();
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int y, int width) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(LabelX, y);
    label->adjustSize(); // sized to its caption, at least the form's width
    label->resize(std::max(label->width(), width), label->height());
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int y, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(EditX, y, width, EditHeight);
    return edit;
}

// The encryption choices, strictest first; each item's data is its TFtpEncryption.
QComboBox* MakeEncryptionChoice(QWidget* parent, int y, int width) {
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("Encryption"));
    choice->addItem(TORVSettingDialog::tr("必須 (Required)"), int(TFtpEncryption::Required));
    choice->addItem(TORVSettingDialog::tr("可能なら (IfOffered)"), int(TFtpEncryption::IfOffered));
    choice->addItem(TORVSettingDialog::tr("なし (None)"), int(TFtpEncryption::None));
    choice->setGeometry(EditX, y, width, EditHeight);
    return choice;
}

// The protocols; each item's data is its TTransferProtocol.
QComboBox* MakeProtocolChoice(QWidget* parent, int y, int width) {
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("Protocol"));
    choice->addItem(QStringLiteral("FTP / FTPS"), int(TTransferProtocol::Ftp));
    choice->addItem(QStringLiteral("SFTP (SSH)"), int(TTransferProtocol::Sftp));
    choice->setGeometry(EditX, y, width, EditHeight);
    return choice;
}

// The usual ports of the two protocols: a choice of the other protocol proposes its port
// while the port is still the usual one of the first.
constexpr int FtpPort = 21;
constexpr int SftpPort = 22;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, ButtonY, ButtonWidth, ButtonHeight);
    return button;
}

} // namespace

TORVSettingDialog::TORVSettingDialog(T_FTP& ftp, TTransferSettings& transfer, QWidget* parent)
    // CustomizeWindowHint: the window manager gets exactly these decorations, so it offers
    // no minimise or maximise for a fixed-size dialog (without it, X11 window managers add
    // their defaults).
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ftp_(ftp), transfer_(transfer) {
    setObjectName(QStringLiteral("ORVSettingDialog"));
    CreateControls();
    RunHandler([this] { FormCreate(); });
}

TORVSettingDialog::~TORVSettingDialog() = default;

void TORVSettingDialog::CreateControls() {
    setWindowTitle(tr("接続先設定"));
    setFont(DialogFont());
    setFixedSize(ClientWidth, ClientHeight);

    OKBtn = MakeButton(this, "OKBtn", tr("OK"), 95);
    CancelBtn = MakeButton(this, "CancelBtn", tr("ｷｬﾝｾﾙ"), 175);
    Label7 = MakeLabel(this, "Label7", tr("転送後のファイル名 :"), 136, 107);
    Label6 = MakeLabel(this, "Label6", tr("転送先のパス :"), 112, 77);
    Label5 = MakeLabel(this, "Label5", tr("パスワード :"), 88, 60);
    Label4 = MakeLabel(this, "Label4", tr("ユーザー :"), 64, 54);
    Label3 = MakeLabel(this, "Label3", tr("ポート :"), 40, 37);
    Server = MakeEdit(this, "Server", 8, 201);
    Port = MakeEdit(this, "Port", 32, 145);
    UserName = MakeEdit(this, "UserName", 56, 145);
    UserPassword = MakeEdit(this, "UserPassword", 80, 145);
    InitialDirectory = MakeEdit(this, "InitialDirectory", 104, 145);
    RemoteFile = MakeEdit(this, "RemoteFile", 128, 145);
    Label2 = MakeLabel(this, "Label2", tr("ホスト :"), 16, 36);
    Label8 = MakeLabel(this, "Label8", tr("暗号化 :"), 160, 45);
    Encryption = MakeEncryptionChoice(this, 152, 145);
    Label9 = MakeLabel(this, "Label9", tr("証明書 SHA-256 :"), 184, 90);
    CertificateSha256 = MakeEdit(this, "CertificateSha256", 176, 201);
    CertificateSha256->setPlaceholderText(tr("空欄: システムの証明書で検証"));
    CertificateSha256->setToolTip(
        tr("信頼するサーバー証明書の SHA-256 フィンガープリント (16 進 64 桁、"
           "コロン区切り可)。空欄ならシステムの証明書ストアとホスト名で検証します。"));

    Label10 = MakeLabel(this, "Label10", tr("プロトコル :"), 208, 60);
    Protocol = MakeProtocolChoice(this, 200, 145);
    Label11 = MakeLabel(this, "Label11", tr("秘密鍵ファイル :"), 232, 90);
    KeyFile = MakeEdit(this, "KeyFile", 224, 201);
    KeyFile->setPlaceholderText(tr("空欄: パスワードでログイン"));
    KeyFile->setToolTip(tr("SFTP で使う秘密鍵のパス。パスワード欄はその鍵のパス"
                           "フレーズになります。"));
    Label12 = MakeLabel(this, "Label12", tr("ホスト鍵 SHA256 :"), 256, 90);
    HostKeySha256 = MakeEdit(this, "HostKeySha256", 248, 201);
    HostKeySha256->setPlaceholderText(tr("空欄: ~/.ssh/known_hosts で検証"));
    HostKeySha256->setToolTip(tr("信頼する SSH ホスト鍵のフィンガープリント "
                                 "(ssh-keygen -lf の SHA256:...)。"));
    connect(Protocol, &QComboBox::currentIndexChanged, this, &TORVSettingDialog::ProtocolChanged);
    SelectPublic = new QCheckBox(tr("ルーターの公開アドレスを公開する"), this);
    SelectPublic->setObjectName(QStringLiteral("SelectPublic"));
    SelectPublic->setGeometry(EditX, 270, ClientWidth - EditX - LabelX, EditHeight);
    SelectPublic->setToolTip(
        tr("アドレス一覧の代わりに、ルーター (UPnP, NAT-PMP) が報告する公開アドレスを"
           "選びます。起動時と自動転送でも問い合わせます ([Address] SelectPublic)。"));

    UserPassword->setEchoMode(QLineEdit::Password);
    auto* passwordStyle = new TPasswordCharStyle();
    passwordStyle->setParent(this); // a widget's style is not owned by the widget
    UserPassword->setStyle(passwordStyle);

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TORVSettingDialog::PressOK);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Server);
    setTabOrder(Server, Port);
    setTabOrder(Port, UserName);
    setTabOrder(UserName, UserPassword);
    setTabOrder(UserPassword, InitialDirectory);
    setTabOrder(InitialDirectory, RemoteFile);
    setTabOrder(RemoteFile, Encryption);
    setTabOrder(Encryption, CertificateSha256);
    setTabOrder(CertificateSha256, Protocol);
    setTabOrder(Protocol, KeyFile);
    setTabOrder(KeyFile, HostKeySha256);
    setTabOrder(HostKeySha256, SelectPublic);
}

TTransferProtocol TORVSettingDialog::ChosenProtocol() const {
    return static_cast<TTransferProtocol>(Protocol->currentData().toInt());
}

void TORVSettingDialog::ProtocolChanged() {
    const bool sftp = ChosenProtocol() == TTransferProtocol::Sftp;
    // The fields of the other protocol mean nothing for this one.
    Encryption->setEnabled(!sftp);
    CertificateSha256->setEnabled(!sftp);
    KeyFile->setEnabled(sftp);
    HostKeySha256->setEnabled(sftp);
    if (filling_)
        return;
    const QString from = QString::number(sftp ? FtpPort : SftpPort);
    if (Port->text().trimmed() == from)
        Port->setText(QString::number(sftp ? SftpPort : FtpPort));
}

void TORVSettingDialog::FormCreate() {
    // The password is read when a show first needs it (showEvent), not at the window's start.
    LoadSettingsDeferringPassword(ftp_, transfer_);
}

void TORVSettingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system's own show events (after a desktop switch, for instance) are no
    // new showing: refilling then would throw away what the user is typing.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A store that fails has said why (the error box); the dialog shows an empty password.
    RunHandler([this] { LoadPendingPassword(ftp_, transfer_); });
    RunHandler([this] { FormShow(); });
    Server->setFocus(Qt::OtherFocusReason);
}

void TORVSettingDialog::FormShow() {
    UserName->setText(ToText(ftp_.Username));
    UserPassword->setText(ToText(ftp_.Password));
    Port->setText(QString::number(ftp_.Port));
    Server->setText(ToText(ftp_.Hostname));
    InitialDirectory->setText(ToText(transfer_.RemoteDirectory));
    RemoteFile->setText(ToText(transfer_.RemoteFileName));
    Encryption->setCurrentIndex(Encryption->findData(int(ftp_.Encryption)));
    // An invalid pin from the settings file shows as its text, for the user to mend.
    CertificateSha256->setText(ToText(DisplayCertificateSha256(ftp_.CertificateSha256)));
    CertificateSha256->setCursorPosition(0); // wider than its edit: show where it begins
    // Filled as saved: the port proposal is for the user's own switch.
    filling_ = true;
    Protocol->setCurrentIndex(Protocol->findData(int(transfer_.Protocol)));
    ProtocolChanged();
    filling_ = false;
    KeyFile->setText(ToText(transfer_.KeyFile));
    HostKeySha256->setText(ToText(transfer_.HostKeySha256));
    SelectPublic->setChecked(LoadAddressSettings().SelectPublic);
}

// The result is OK before the handler runs, and stays OK whatever the handler does.
void TORVSettingDialog::PressOK() {
    // A port that is no number is not made port 21 behind the user's back, nor one outside
    // the port range cut to its low 16 bits: the dialog stays open, nothing is applied or
    // saved, and the box says why. (A settings file keeps the number rule and the 16 bits.)
    const QString port = Port->text();
    const std::optional<int32_t> portNumber = TryStrToInt(port.toStdString());
    if (!portNumber || *portNumber < 1 || *portNumber > 65535) {
        ShowException(Exception(
            (portNumber ? tr("The port \"%1\" is not between 1 and 65535; nothing was saved")
                        : tr("The port \"%1\" is not a number; nothing was saved"))
                .arg(port)
                .toStdString()));
        Port->setFocus(Qt::OtherFocusReason);
        Port->selectAll();
        return;
    }
    // A mistyped fingerprint is refused too, not dropped: dropping it would trust the
    // system's certificates where the user meant to trust one certificate alone.
    // Each pin is checked while its protocol is chosen; the other one's (disabled) keeps
    // what it holds.
    const bool sftp = ChosenProtocol() == TTransferProtocol::Sftp;
    const std::string pin = CertificateSha256->text().toStdString();
    if (!sftp && !NormalizeCertificateSha256(pin)) {
        ShowException(Exception(tr("The certificate fingerprint \"%1\" is not 64 hexadecimal "
                                   "digits (SHA-256); nothing was saved")
                                    .arg(CertificateSha256->text())
                                    .toStdString()));
        CertificateSha256->setFocus(Qt::OtherFocusReason);
        CertificateSha256->selectAll();
        return;
    }
    const std::string hostKey = HostKeySha256->text().toStdString();
    if (sftp && !NormalizeHostKeySha256(hostKey)) {
        ShowException(Exception(tr("The host key fingerprint \"%1\" is not a SHA256 fingerprint "
                                   "as ssh-keygen -lf prints it (SHA256: and 43 characters); "
                                   "nothing was saved")
                                    .arg(HostKeySha256->text())
                                    .toStdString()));
        HostKeySha256->setFocus(Qt::OtherFocusReason);
        HostKeySha256->selectAll();
        return;
    }
    setResult(QDialog::Accepted);
    RunHandler([this] { OKBtnClick(); });
    accept();
}

void TORVSettingDialog::OKBtnClick() {
    ftp_.Username = ToBytes(UserName, ftp_.Username);
    ftp_.Password = ToBytes(UserPassword, ftp_.Password);
    // PressOK has checked the range.
    const int32_t port = TryStrToInt(Port->text().toStdString()).value_or(ftp_.Port);
    ftp_.Port = PortFromInteger(port);
    ftp_.Hostname = ToBytes(Server, ftp_.Hostname);
    transfer_.RemoteDirectory = ToBytes(InitialDirectory, transfer_.RemoteDirectory);
    transfer_.RemoteFileName = ToBytes(RemoteFile, transfer_.RemoteFileName);
    ftp_.Encryption = static_cast<TFtpEncryption>(Encryption->currentData().toInt());
    ftp_.CertificateSha256 = NormalizeCertificateSha256(CertificateSha256->text().toStdString())
                                 .value_or(ftp_.CertificateSha256);
    transfer_.Protocol = ChosenProtocol();
    transfer_.KeyFile = ToBytes(KeyFile, transfer_.KeyFile);
    transfer_.HostKeySha256 = NormalizeHostKeySha256(HostKeySha256->text().toStdString())
                                  .value_or(transfer_.HostKeySha256);
    SaveSettings(ftp_, transfer_);
    // A settings file without the key keeps it missing unless the choice changes.
    if (SelectPublic->isChecked() != LoadAddressSettings().SelectPublic)
        SaveSelectPublic(SelectPublic->isChecked());
}
