// The window and the settings dialog in one language per run. The executable runs twice,
// under LANG=en_US.UTF-8 and LANG=ja_JP.UTF-8 (ORVANE_TEST_LANGUAGE names which), and loads
// the built translation as the programs do: no visible text, tooltip or status line may hold
// a character of the other language, and every caption must fit its control.
#include "app/core/run_language.h"
#include "framework/application.h"
#include "main_form_fixture.h"
#include "net/discovery/nat_pmp_message.h"
#include "net/discovery/public_answer.h"
#include "settings/Setting.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

bool Japanese() {
    return qEnvironmentVariable("ORVANE_TEST_LANGUAGE") == QLatin1String("ja");
}

// Kana, kanji, CJK punctuation and full- and half-width forms ("ｷｬﾝｾﾙ").
bool IsJapaneseCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// The Latin words a Japanese text may hold: the product's name and its fixed captions,
// protocol and standard names, the settings file's names and values, the web page's markup.
const QStringList& LatinWordsInJapanese() {
    static const QStringList words{"Orvane",       "Version", "Talvor",  "OK",
                                   "FTP",          "FTPS",    "TLS",     "SHA",
                                   "IP",           "IPv4",    "IPv6",    "RFC",
                                   "CGNAT",        "UPnP",    "NAT",     "PMP",
                                   "STUN",         "HTTP",    "http",    "https",
                                   "html",         "ip",      "telnet",  "Required",
                                   "IfOffered",    "None",    "Address", "RefuseUnreachable",
                                   "SelectPublic", "INI",     "SFTP",    "SSH",
                                   "SHA256",       "ssh",     "keygen",  "lf",
                                   "known_hosts"};
    return words;
}

// What in the text belongs to the other language; empty when nothing does.
QString ForeignPart(const QString& text) {
    if (!Japanese()) {
        for (const QChar c : text)
            if (IsJapaneseCharacter(c))
                return QString(c);
        return {};
    }
    QString words = text;
    words.remove(QRegularExpression(QStringLiteral("<[^>]*>"))); // the template's markup
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z][A-Za-z0-9_]+"));
    for (const QRegularExpressionMatch& match : latinWord.globalMatch(words))
        if (!LatinWordsInJapanese().contains(match.captured()))
            return match.captured();
    return {};
}

// Every text a user can see on the widget and its children: captions, contents, items,
// placeholders, tooltips and titles. The FTP trace in Memo2 is a protocol log, the same in
// every language: only its help lines count.
QStringList VisibleTexts(const QWidget& root) {
    QStringList texts{root.windowTitle(), root.toolTip()};
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        texts << widget->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts << edit->placeholderText();
        else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
            texts << (memo->objectName() == QLatin1String("Memo2")
                          ? memo->toPlainText().section(QLatin1Char('\n'), 0, 3)
                          : memo->toPlainText());
        else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        else if (const auto* choice = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < choice->count(); ++i)
                texts << choice->itemText(i);
        else if (const auto* list = qobject_cast<const QListWidget*>(widget))
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

void VerifyOneLanguage(const QStringList& texts) {
    for (const QString& text : texts) {
        const QString foreign = ForeignPart(text);
        QVERIFY2(foreign.isEmpty(), qPrintable("\"" + foreign + "\" in: " + text));
    }
}

constexpr int LabelGap = 3;

int Advance(const QWidget& widget, const QString& text) {
    return widget.fontMetrics().horizontalAdvance(text);
}

QString FitFault(const QString& what, int needed, int room) {
    return needed <= room
               ? QString()
               : QStringLiteral("%1 needs %2 px, has %3").arg(what).arg(needed).arg(room);
}

// Each button's caption within the button's contents, each tab's within its tab, each
// encryption choice within the box's field; each label of the pairs ends before its edit.
QStringList FitFaults(const QWidget& root,
                      const QList<QPair<QString, QString>>& labelsBeforeEdits) {
    QStringList faults;
    for (const QPushButton* button : root.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        faults << FitFault(button->objectName() + " \"" + button->text() + "\"",
                           Advance(*button, button->text()), contents.width());
    }
    for (const QCheckBox* box : root.findChildren<QCheckBox*>()) {
        const QStyle* style = box->style();
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        faults << FitFault(box->objectName() + " \"" + box->text() + "\"",
                           indicator + Advance(*box, box->text()), box->width());
    }
    for (const QTabBar* tabs : root.findChildren<QTabBar*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            faults << FitFault("tab \"" + tabs->tabText(i) + "\"", Advance(*tabs, tabs->tabText(i)),
                               tabs->tabRect(i).width());
            faults << FitFault("the tabs", tabs->tabRect(i).right() + 1, tabs->width());
        }
    }
    for (const QComboBox* choice : root.findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(choice);
        option.rect = choice->rect();
        const QRect field = choice->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, choice);
        for (int i = 0; i < choice->count(); ++i)
            faults << FitFault("choice \"" + choice->itemText(i) + "\"",
                               Advance(*choice, choice->itemText(i)), field.width());
    }
    for (const auto& [labelName, editName] : labelsBeforeEdits) {
        const auto* label = root.findChild<QLabel*>(labelName);
        const auto* edit = root.findChild<QWidget*>(editName);
        if (label == nullptr || edit == nullptr) {
            faults << "no " + labelName + " or " + editName;
            continue;
        }
        // A gap of a few pixels, so that the colon does not touch the edit's frame.
        faults << FitFault(labelName + " \"" + label->text() + "\" before " + editName,
                           label->x() + Advance(*label, label->text()) + LabelGap, edit->x());
    }
    faults.removeAll(QString());
    return faults;
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TRealFtpServer> server_;

    TMainForm& StartForm(TMainFormFixture& f, std::string address = "127.0.0.4") {
        return f.StartPublishing({server_->Port(), server_->Username(), server_->Password()},
                                 {std::move(address)});
    }

    static void VerifyErrors(const TMainFormFixture& f) {
        for (const std::string& error : f.Errors)
            QVERIFY2(Japanese() || ForeignPart(QString::fromStdString(error)).isEmpty(),
                     error.c_str());
    }

private slots:
    void initTestCase() {
        const TUiLanguage expected = Japanese() ? TUiLanguage::Japanese : TUiLanguage::English;
        QCOMPARE(InstallRunLanguage("/nonexistent/Orvane.INI"), expected);
        // The translation was found beside the build tree, as the programs find it.
        QCOMPARE(QCoreApplication::translate("TMainForm", "転送"),
                 Japanese() ? QString::fromUtf8("転送") : QStringLiteral("Publish"));
        server_ = std::make_unique<TRealFtpServer>(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }

    void cleanupTestCase() { server_.reset(); }

    // A first start: the window with the built-in template.
    void firstStartSpeaksOneLanguage() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"192.0.2.10"});
        TMainForm& form = f.Start();
        VerifyOneLanguage(VisibleTexts(form));
        const QStringList faults = FitFaults(form, {{"Label3", "Edit1"}});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        // The Japanese captions are the window's own, byte for byte.
        if (Japanese()) {
            QCOMPARE(form.Button3->text(), QString::fromUtf8("転送"));
            QCOMPARE(form.Button4->text(), QString::fromUtf8("更新"));
        }
        // After the first preview the button has its second caption, which must fit too.
        const QString before = form.Button1->text();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QVERIFY(form.Button1->text() != before);
        QCOMPARE(form.Button1->text(),
                 Japanese() ? QString::fromUtf8("上書き") : QStringLiteral("Preview again"));
        VerifyOneLanguage(VisibleTexts(form));
        const QStringList afterPreview = FitFaults(form, {});
        QVERIFY2(afterPreview.isEmpty(), qPrintable(afterPreview.join("; ")));
    }

    void settingsDialogSpeaksOneLanguage() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        TORVSettingDialog dialog(form.Ftp, form);
        dialog.show();
        VerifyOneLanguage(VisibleTexts(dialog));
        const QStringList faults = FitFaults(dialog, {{"Label2", "Server"},
                                                      {"Label3", "Port"},
                                                      {"Label4", "UserName"},
                                                      {"Label5", "UserPassword"},
                                                      {"Label6", "InitialDirectory"},
                                                      {"Label7", "RemoteFile"},
                                                      {"Label8", "Encryption"},
                                                      {"Label9", "CertificateSha256"}});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        if (Japanese())
            QCOMPARE(dialog.findChild<QPushButton*>("CancelBtn")->text(),
                     QString::fromUtf8("ｷｬﾝｾﾙ"));
        dialog.hide();
    }

    // The status line after a publish, after a failed log-in and with an address that
    // visitors cannot reach.
    void statusLineSpeaksOneLanguage_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("published")
            << ""
            << "127.0.0.4" << false << "Published." << QString::fromUtf8("転送しました.");
        QTest::newRow("log-in refused")
            << "wrong"
            << "127.0.0.4" << false << "Logging in" << QString::fromUtf8("ログイン中");
        QTest::newRow("unreachable address")
            << ""
            << "192.168.1.5" << true
            << "warning: 192.168.1.5 cannot be reached from the Internet (private address, RFC "
               "1918)"
            << QString::fromUtf8(
                   "警告: 192.168.1.5 には外部から届きません (プライベート アドレス (RFC 1918))");
    }

    void statusLineSpeaksOneLanguage() {
        QFETCH(QString, password);
        QFETCH(QString, address);
        QFETCH(bool, select);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        TMainFormFixture f;
        TMainForm& form = StartForm(f, address.toStdString());
        if (select) {
            QListWidget* list = form.ListBox1;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(0)).center());
        } else {
            if (!password.isEmpty())
                form.Ftp.Password = password.toStdString();
            QTest::mouseClick(form.Button3, Qt::LeftButton);
        }
        QCOMPARE(form.Panel1->text(), Japanese() ? japanese : english);
        VerifyErrors(f);
        VerifyOneLanguage(VisibleTexts(form));
    }

    // The reasons a public-address lookup gives up, which the status line and stderr show
    // inside "no public address: ...", speak the run's language too.
    void addressLookupReasonsSpeakOneLanguage_data() {
        QTest::addColumn<QString>("reason");
        const auto refused = [](const char* way, const char* answer) {
            const TAddressAnswer checked = CheckedPublicAnswer(way, {true, answer});
            return QString::fromStdString(checked.Found ? std::string() : checked.Text);
        };
        const auto natPmp = [](std::string_view reply) {
            return QString::fromStdString(NatPmpPublicAddress(reply).Text);
        };
        QTest::newRow("loopback answer") << refused("STUN", "127.0.0.1");
        QTest::newRow("link-local answer") << refused("HTTP", "169.254.1.1");
        QTest::newRow("IPv6 answer") << refused("UPnP", "::1");
        QTest::newRow("no address") << refused("HTTP", "none");
        QTest::newRow("NAT-PMP refusal") << natPmp(std::string_view("\0\x80\0\x03", 4));
        QTest::newRow("NAT-PMP cut short") << natPmp(std::string_view("\0\x80\0\0", 4));
    }
    void addressLookupReasonsSpeakOneLanguage() {
        QFETCH(QString, reason);
        QVERIFY(!reason.isEmpty());
        VerifyOneLanguage({reason});
        if (Japanese())
            QVERIFY2(reason.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30FF}]"))),
                     qPrintable(reason));
    }
};

ORVANE_TEST(LanguageTest)
#include "language_test.moc"
