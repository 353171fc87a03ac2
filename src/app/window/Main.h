#pragma once

#include "app/core/instance_lock.h"
#include "app/core/publish_session.h"
#include "app/window/status_line.h"
#include "framework/string_list.h"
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

// The main window: the two page templates, the address to publish, the preview, the upload
// and the way to the connection settings. It owns the FTP component and keeps the upload's
// remote directory, remote file name and address index (TTransferSettings). It is a view
// over the publishing session (Session), which holds the templates, the address entries and
// their selection, the publish and the unattended run, and which the runs without a display
// use too: the handlers hand the user's input to the session, and the session's state is
// mirrored into the controls. "転送" publishes a snapshot of the inputs taken when it is
// pressed.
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

    // Takes the folder for this window (TakeWindowLock), held until the window is destroyed;
    // an unattended run (Arguments) takes none. False, after telling the user through the
    // error box, when another window holds it: the program then exits.
    bool TakeFolder();

    // The exit status of the run: the session's for its last publish or unattended run
    // (TPublishSession::ExitStatus), where an unattended run has ended cleanly only when it
    // closed the window.
    int ExitStatus() const;
    // What the unattended run did (its record included); nothing without one.
    const std::optional<TPublishResult>& UnattendedResult() const { return unattendedResult_; }

    // Controls, named as in the window description (objectName is the same).
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label2 = nullptr;
    QTabBar* TabControl1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    T_FTP Ftp{nullptr};
    // The publishing session over Ftp and the transfer values.
    TPublishSession Session{Ftp, *this};
    QPlainTextEdit* Memo2 = nullptr;
    TStatusLine* Panel1 = nullptr;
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
    std::function<bool(const QUrl&)> OpenDocument; // whether a program took the document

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
    // Places the controls: at the default size (498 x 454) where the window description
    // puts them; a larger window gives its extra width to the editor, the trace and the
    // address list, and its extra height to the editor (two thirds) and the address list.
    void LayOutControls();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void SetupFtp();

    void ConnectSession();

    int SelectedEntry() const;
    void SelectEntry(int index);
    // The session's entries and selection, shown in ListBox1.
    void ShowEntries();
    void ShowSelection();
    // The session's template, shown in the tab control and the editor.
    void ShowTemplate();
    // Hands the lookup's answer, when it comes, to the session.
    void WatchLookup(const TPublishSession::TPendingLookup& lookup);
    void ShowSelectedAddressKind();
    void SetStatus(const QString& text);
    void RunUnattended(TPageRequest request);
    void OnTabChangedByUser(int index);
    void OnListSelectionChangedByUser();
    void RunFormShowOnce();
    // The page that Arguments ask an unattended run for; None: the window is the user's.
    TPageRequest RequestedPage() const;

    // Set while the program selects list entries, so that only the user's selection runs
    // ListBox1Click.
    int selectingByProgram_ = 0;
    // Set while the program writes the index box, so that only the user's typing chooses an
    // entry by its position (TPublishSession::ApplyAddressIndex).
    int settingIndexByProgram_ = 0;
    // The list's selection when the mouse went down on it: a click that does not change the
    // selection is still the user's choice.
    int selectionAtPress_ = -1;
    bool unattended_ = false;
    bool formShown_ = false;
    bool closed_ = false;
    // Set when the unattended run has run the close handler itself and closes the window.
    bool closedByRun_ = false;
    std::optional<TPublishResult> unattendedResult_;
    std::optional<TFolderLock> windowLock_;
};
