#pragma once

#include "app/core/address_labels.h"
#include "app/core/publish_record.h"
#include "app/core/template_document.h"
#include "app/core/unattended_publish.h"
#include "framework/string_list.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
struct TAddressSettings;

// The main window: the two page templates, the address to publish, the preview, the upload
// and the way to the connection settings. It owns the FTP component and keeps the upload's
// remote directory, remote file name and address index (TTransferSettings). The upload
// itself is the publishing core's (TPublisher), which the run without a display uses too;
// the window shows its status texts and the FTP dialogue.
//
// Every handler runs at an event boundary through RunHandler, so an exception is shown in
// the error box and never leaves a Qt slot.
class TMainForm : public QWidget, public TTransferSettings {
    Q_OBJECT

public:
    // Makes the controls with their initial contents, then runs FormCreate.
    explicit TMainForm(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TMainForm() override;

    // Runs FormShow (once) and then shows the window, unless an unattended run has closed it
    // already. Returns whether the window is open.
    bool ShowForm();

    // The exit status of the run: NotConfiguredExitStatus when an unattended run found the
    // application directory not configured yet; FailedExitStatus when the last transfer, or an
    // unattended run that got no transfer started, did not publish its page (LoginRefusedExitStatus
    // instead when the server refused the log-in, 530); PublishedWithFailureExitStatus when an
    // unattended run published its page but what follows failed (the log-out, the save of the
    // template at the close), so the window did not close at the run's end;
    // PublishedButNotServedExitStatus, ahead of that, when the last transfer's page went out but a
    // check found it not served as sent; else 0.
    int ExitStatus() const;

    // Controls, named as in the window description (objectName is the same).
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label2 = nullptr;
    QTabBar* TabControl1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    T_FTP Ftp{nullptr};
    QPlainTextEdit* Memo2 = nullptr;
    QLabel* Panel1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit2 = nullptr;

    // The generated page's lines, from one generation to the writing of ip.html.
    std::unique_ptr<TStringList> PageLines;

    // The process's arguments after the program name; the first one may ask for an
    // unattended run. The program start sets them.
    QStringList Arguments;
    // The connection settings dialog, shown by "設定"; the program start sets it.
    QDialog* SettingDialog = nullptr;
    // Opens a document with the desktop's default application; replaceable so that tests
    // see the request without starting a browser.
    std::function<void(const QUrl&)> OpenDocument;
    // The machine's interfaces and the public-address lookup of the address list;
    // replaceable so that tests choose what the machine and its router answer.
    std::function<std::optional<std::vector<TInterfaceAddress>>()> ListInterfaces;
    std::function<QFuture<TPublicAddressResult>(TPublicAddressQuery)> LookUpPublicAddress;
    // Whether the last transfer of the run (or the unattended run) ended without publishing
    // its page.
    bool LastTransferFailed = false;
    // Whether the server refused the last transfer's log-in (530).
    bool LoginRefused = false;
    // Whether the last transfer's page went out but a check found it not served as sent.
    bool LastCheckFailed = false;
    // The last transfer's record (also written to the application directory), if one ran.
    std::optional<TPublishRecord> LastPublish;

    // Handlers. Each may raise; the signal connections run them through RunHandler.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void Button2Click();
    void TabControl1Changing(bool& allowChange);
    void TabControl1Change();
    void ChangePage(int32_t value);
    void Button1Click();
    void Button4Click();
    void ListBox1Click();
    void Edit2Change();
    void Button3Click();
    void FtpTrace(const std::string& s, TTraceLevel level);
    void FtpActionComplete(TComponent* sender, t_ftp_mode mode);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void SetupFtp();

    void SaveSelectedTemplate();
    void LoadSelectedTemplate();
    // Raises unless the editor holds the selected tab's template as loaded from its file
    // (or, where builtinAllowed, the built-in template standing in for a missing file).
    void RequirePublishableTemplate(bool builtinAllowed) const;
    void GeneratePage();
    std::string SelectedAddress() const;

    int SelectedEntry() const;
    void SelectEntry(int index);
    // Fills ListBox1 with the machine's addresses and, when the settings and the occasion
    // ask for it, looks up the public address. Whether an answer is still to come.
    bool RefreshAddressList(const TAddressSettings& settings, bool byUser);
    void AddPublicAddress(const TPublicAddressResult& result);
    TAddressOrigin EntryOrigin(int row) const;
    void ShowSelectedAddressKind();
    void CheckAddressToPublish(const TAddressSettings& settings);
    void SetStatus(const QString& text);
    // The transfer of Button3Click: log-in, upload of the generated page, log-out.
    void TransferPage();
    // Keeps the record of a transfer that just ended and writes it to the application
    // directory.
    void RecordPublish(TPublishRecord record);
    void OnTabChangedByUser(int index);
    void OnListSelectionChangedByUser();
    void RunFormShowOnce();
    // The close at the end of a published unattended run; false when the window stays.
    bool CloseAfterUnattendedRun();

    // The tab whose template the editor holds: the tab control's selection as the handlers
    // see it (the control itself has already moved on when its change signal arrives).
    int selectedTab_ = 0;
    // Where the editor's text came from (the built-in template until a file is loaded).
    TTemplateDocument document_;
    // Set while the program selects list entries, so that only the user's selection runs
    // ListBox1Click.
    int selectingByProgram_ = 0;
    // The list's selection when the mouse went down on it: a click that does not change the
    // selection is still the user's choice.
    int selectionAtPress_ = -1;
    // The row of the public address in ListBox1 (-1: none), whether the selection follows
    // it, and the number of the newest lookup (older answers are dropped).
    int publicRow_ = -1;
    bool selectPublic_ = false;
    int lookupNumber_ = 0;
    bool unattended_ = false;
    bool formShown_ = false;
    bool closed_ = false;
    // Set while the unattended run closes the window, and whether that close failed (a
    // later close by the user does not make the run a success).
    bool closingAfterRun_ = false;
    bool runEndedUncleanly_ = false;
    // Whether the unattended run found the application directory not configured yet.
    bool notConfigured_ = false;
    bool transferRunning_ = false;
    // Whether the unattended run's transfer published its page.
    bool unattendedPublished_ = false;
};
