#include "app/window/Main.h"

#include "app/cli/command_line.h"
#include "app/core/publisher.h"
#include "app/window/editor_text.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/number_rule.h"
#include "settings/address_settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

// Button1's caption once a preview has written ip.html.
QString OverwriteCaption() {
    return TMainForm::tr("上書き");
}

// Marks the list's selection as made by the program for as long as it lives.
class TProgramSelection {
public:
    explicit TProgramSelection(int& depth) : depth_(depth) { ++depth_; }
    ~TProgramSelection() { --depth_; }
    TProgramSelection(const TProgramSelection&) = delete;
    TProgramSelection& operator=(const TProgramSelection&) = delete;

private:
    int& depth_;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    OpenDocument = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    CreateControls();
    SetupFtp();
    ConnectSession();
    ConnectHandlers();
    // An exception in the creation handler is shown and the start goes on.
    RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
    // Nothing that the component does while it is torn down reaches the window.
    Ftp.OnTrace = nullptr;
    Ftp.OnActionComplete = nullptr;
    Ftp.OnWaiting = nullptr;
    Session.Observer = {};
    RunHandler([this] { FormDestroy(); });
}

void TMainForm::SetupFtp() {
    TPublisher::PrepareComponent(Ftp);
    Ftp.OnTrace = [this](const std::string& s, TTraceLevel level) { FtpTrace(s, level); };
    Ftp.OnActionComplete = [this](TComponent* sender, t_ftp_mode mode) {
        FtpActionComplete(sender, mode);
    };
    // While a transfer waits (each wait bounded by FTP/TimeoutSeconds), the window repaints
    // and its timers run; user input waits for the transfer, so no second one can start.
    Ftp.OnWaiting = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

void TMainForm::ConnectSession() {
    Session.Observer.Status = [this](const std::string& text) {
        SetStatus(QString::fromStdString(text));
    };
    Session.Observer.EntriesChanged = [this] { ShowEntries(); };
    Session.Observer.SelectionChanged = [this] { ShowSelection(); };
    Session.Observer.TemplateLoaded = [this] { ShowTemplate(); };
    Session.Observer.EditedText = [this] { return EditorText(*Memo1); };
    Session.AdoptEditedText(); // the built-in template, as the editor holds it
}

void TMainForm::ConnectHandlers() {
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        // A click while a transfer waits inside its own message processing would start a
        // second log-in on the same component; the running transfer goes on alone.
        if (!Session.Busy())
            RunHandler([this] { Button3Click(); });
    });
    connect(Button4, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button4Click(); }); });
    connect(TabControl1, &QTabBar::currentChanged, this, &TMainForm::OnTabChangedByUser);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            &TMainForm::OnListSelectionChangedByUser);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] {
        // A click on the entry that is selected already changes no selection, but it is the
        // user's choice all the same.
        if (selectingByProgram_ == 0 && SelectedEntry() == selectionAtPress_)
            RunHandler([this] { ListBox1Click(); });
    });
    ListBox1->viewport()->installEventFilter(this);
    connect(Edit2, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { Edit2Change(); }); });
}

// ---- life cycle ----

void TMainForm::FormCreate() {
    PageLines = std::make_unique<TStringList>();
    Session.Open();
}

TPageRequest TMainForm::RequestedPage() const {
    return Arguments.isEmpty()
               ? TPageRequest::None
               : command_line::PageRequestedBy(Arguments.first().toLocal8Bit().toStdString());
}

void TMainForm::FormShow() {
    const TPageRequest request = RequestedPage();
    unattended_ = request != TPageRequest::None;
    if (unattended_) {
        RunUnattended(request);
        return;
    }
    // The first refresh asks for the public address only when the settings want it selected.
    if (const auto lookup = Session.RefreshAddresses(LoadAddressSettings(), false))
        WatchLookup(*lookup);
    {
        const TProgramSelection programIndex(settingIndexByProgram_);
        Edit2->setText(QString::number(AddressIndex)); // a changed text applies the index
    }
    Session.SelectPublicIfWanted();
}

void TMainForm::RunUnattended(TPageRequest request) {
    {
        // The index box shows the index; the run applies it as a change of the box would.
        const QSignalBlocker blocker(Edit2);
        Edit2->setText(QString::number(AddressIndex));
    }
    unattendedResult_ = Session.RunUnattended(request, Edit1->text(), [this] {
        FormClose();
        closedByRun_ = true;
        close();
    });
}

void TMainForm::FormClose() {
    Session.SaveTemplate();
}

void TMainForm::FormDestroy() {
    PageLines.reset();
}

int TMainForm::ExitStatus() const {
    // An unattended run ended cleanly only when it closed the window itself.
    return Session.ExitStatus(!unattended_ || closedByRun_);
}

bool TMainForm::TakeFolder() {
    // An unattended run takes the publishing lock instead, and may run beside a window.
    if (RequestedPage() != TPageRequest::None)
        return true;
    windowLock_ = TakeWindowLock(ApplicationDirectory());
    if (windowLock_)
        return true;
    ShowException(Exception(WindowAlreadyOpenText(ApplicationDirectory())));
    return false;
}

bool TMainForm::ShowForm() {
    RunFormShowOnce();
    if (closed_)
        return false;
    show();
    return true;
}

void TMainForm::RunFormShowOnce() {
    if (formShown_)
        return;
    formShown_ = true;
    // An exception ends the show handler; the window is shown all the same.
    RunHandler([this] { FormShow(); });
}

void TMainForm::showEvent(QShowEvent* event) {
    RunFormShowOnce();
    QWidget::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A close handler that fails has told the user why (the error box); the template file
    // keeps what it held, and the window closes all the same. (The unattended run saves
    // before its own close, and a failure there keeps the window open.)
    if (!closedByRun_)
        RunHandler([this] { FormClose(); });
    closed_ = true;
    event->accept();
}

void TMainForm::Button2Click() {
    if (SettingDialog != nullptr)
        SettingDialog->exec(); // the dialog's OK applies and saves the values itself
}

// ---- templates ----

void TMainForm::ShowTemplate() {
    {
        const QSignalBlocker blocker(TabControl1); // a selection by program fires no tab event
        TabControl1->setCurrentIndex(Session.Page());
    }
    // A template that could not be loaded leaves the editor's text as it is.
    const TTemplateDocument& document = Session.Document();
    if (document.Origin != TTemplateOrigin::Unloadable && document.Text() != EditorText(*Memo1))
        SetEditorText(*Memo1, document.Text());
}

void TMainForm::TabControl1Changing(bool& allowChange) {
    (void)allowChange;
    Session.SaveTemplate();
}

void TMainForm::TabControl1Change() {
    Session.LoadTemplate(TabControl1->currentIndex());
}

void TMainForm::OnTabChangedByUser(int /*index: the control's, read by TabControl1Change*/) {
    const int previous = Session.Page();
    bool allowChange = true;
    const bool saved = RunHandler([&] { TabControl1Changing(allowChange); });
    if (!saved || !allowChange) {
        // The old tab's text could not be saved: keep it in the editor and the tab selected
        // rather than load the other template over it.
        const QSignalBlocker blocker(TabControl1);
        TabControl1->setCurrentIndex(previous);
        return;
    }
    RunHandler([this] { TabControl1Change(); });
}

void TMainForm::ChangePage(int32_t value) {
    Session.ChangePage(value);
}

// ---- preview ----

void TMainForm::Button1Click() {
    Session.WritePage(Session.Snapshot(Edit1->text()), *PageLines);
    if (Button1->text() != OverwriteCaption() && OpenDocument) {
        const std::string page = ApplicationDirectory() + "ip.html";
        // Without a browser the page was written but not shown: the button stays, so that
        // the next click tries again.
        if (!OpenDocument(QUrl::fromLocalFile(QString::fromStdString(page))))
            throw Exception(tr("%1 をブラウザで開けません (xdg-open が見つからないか、既定の"
                               "ブラウザが設定されていません)")
                                .arg(QString::fromStdString(page))
                                .toStdString());
    }
    Button1->setText(OverwriteCaption());
}

// ---- address list ----

int TMainForm::SelectedEntry() const {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : ListBox1->row(selected.first());
}

void TMainForm::SelectEntry(int index) {
    const TProgramSelection programSelection(selectingByProgram_);
    if (index >= 0 && index < ListBox1->count()) {
        ListBox1->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
    }
}

void TMainForm::ShowEntries() {
    {
        const TProgramSelection programSelection(selectingByProgram_);
        ListBox1->clear();
        for (const TAddressEntry& entry : Session.Entries()) {
            auto* item = new QListWidgetItem(QString::fromStdString(entry.Address), ListBox1);
            item->setSizeHint(QSize(0, 16));
            item->setToolTip(AddressLabel(entry.Address, entry.Origin));
        }
    }
    ShowSelection();
}

void TMainForm::ShowSelection() {
    SelectEntry(Session.Selected());
}

void TMainForm::Button4Click() {
    // The status line tells the selected entry's kind, unless it waits for the router.
    if (const auto lookup = Session.RefreshAddresses(LoadAddressSettings(), true))
        WatchLookup(*lookup);
    else
        ShowSelectedAddressKind();
}

void TMainForm::WatchLookup(const TPublishSession::TPendingLookup& lookup) {
    // The window goes on; the answer comes back on the window thread.
    auto* watcher = new QFutureWatcher<TPublicAddressResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number = lookup.Number] {
        watcher->deleteLater();
        RunHandler([&] { Session.AddLookupAnswer(number, watcher->future()); });
    });
    watcher->setFuture(lookup.Answer);
}

void TMainForm::ShowSelectedAddressKind() {
    const QString kind = Session.SelectedAddressKind();
    if (!kind.isEmpty())
        SetStatus(kind);
}

void TMainForm::OnListSelectionChangedByUser() {
    if (selectingByProgram_ == 0)
        RunHandler([this] { ListBox1Click(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        selectionAtPress_ = SelectedEntry();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::ListBox1Click() {
    // A click below the entries chooses none of them: the choice stays as it was.
    if (SelectedEntry() < 0) {
        ShowSelection();
        return;
    }
    Session.Select(SelectedEntry()); // the user's choice, also when the index cannot be saved
    const TProgramSelection programIndex(settingIndexByProgram_);
    Session.RememberChoice();
    {
        // Applied (and saved) once, below, not a second time by the box's change handler.
        const QSignalBlocker blocker(Edit2);
        Edit2->setText(QString::number(SelectedEntry()));
    }
    Edit2Change();
    ShowSelectedAddressKind();
}

void TMainForm::Edit2Change() {
    Session.ApplyAddressIndex(TryStrToInt(Edit2->text().toStdString()).value_or(0),
                              settingIndexByProgram_ == 0);
}

// ---- transfer ----

void TMainForm::SetStatus(const QString& text) {
    Panel1->setText(text);
    Panel1->setToolTip(text); // an elided text shows whole here
}

void TMainForm::Button3Click() {
    // What goes out is taken now: a click that the transfer's waits let through later
    // changes the window, not this publish. A router lookup under way is waited for first
    // (within its bound): the settings may want its answer selected.
    Session.AwaitPublicAddress();
    Session.Publish(Session.Snapshot(Edit1->text()), *PageLines);
}

void TMainForm::FtpTrace(const std::string& s, TTraceLevel level) {
    if (level < ttrace_socket) {
        Memo2->appendPlainText(QString::fromStdString(s));
        // Keep the newest line of the dialogue in sight.
        Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
    }
}

void TMainForm::FtpActionComplete(TComponent* sender, t_ftp_mode mode) {
    (void)sender;
    (void)mode;
}
