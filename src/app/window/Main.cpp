#include "app/window/Main.h"

#include "app/cli/command_line.h"
#include "app/core/address_labels.h"
#include "app/core/exit_status.h"
#include "app/core/local_addresses.h"
#include "app/core/page_file.h"
#include "app/core/publisher.h"
#include "app/window/editor_text.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/file_io.h"
#include "framework/number_rule.h"
#include "net/tcpip_errors.h"
#include "settings/address_settings.h"
#include "settings/settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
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

const QString OverwriteCaption = QStringLiteral("上書き");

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

// Where an entry of the address list came from, kept in the entry's data.
constexpr int OriginRole = Qt::UserRole;

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    OpenDocument = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ListInterfaces = InterfaceAddresses;
    LookUpPublicAddress = FindPublicAddressAsync;
    CreateControls();
    SetupFtp();
    ConnectHandlers();
    document_ = BuiltinTemplateDocument();
    document_.Text = EditorText(*Memo1);
    // An exception in the creation handler is shown and the start goes on.
    RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
    // Nothing that the component does while it is torn down reaches the window.
    Ftp.OnTrace = nullptr;
    Ftp.OnActionComplete = nullptr;
    Ftp.OnWaiting = nullptr;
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

void TMainForm::ConnectHandlers() {
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        // A click while a transfer waits inside its own message processing would start a
        // second log-in on the same component; the running transfer goes on alone.
        if (!transferRunning_)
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
    SetApplicationDirectory(ProgramDirectory());
    RemoveStaleTemporaryFiles(
        ApplicationDirectory(),
        {"Orvane.INI", "open.html", "close.html", "ip.html", std::string(PublishRecordFileName)});
    if (const std::optional<TPublishRecord> record = ReadPublishRecord(ApplicationDirectory()))
        SetStatus(PublishRecordStatusText(*record));
    LoadSelectedTemplate();
}

void TMainForm::FormShow() {
    const TPageRequest request =
        Arguments.isEmpty()
            ? TPageRequest::None
            : command_line::PageRequestedBy(Arguments.first().toLocal8Bit().toStdString());
    unattended_ = request != TPageRequest::None;

    // The first refresh asks for the public address only when the settings want it
    // selected: an unattended run that publishes a local address sends nothing else.
    const TAddressSettings addressSettings = LoadAddressSettings();
    RefreshAddressList(addressSettings, false);
    Edit2->setText(QString::number(AddressIndex)); // a changed text applies the index
    if (selectPublic_ && publicRow_ >= 0)
        SelectEntry(publicRow_);

    if (!unattended_)
        return;
    // The connection script asked for a page: until the transfer publishes it, the run has
    // failed, also when the template cannot be loaded and no transfer starts.
    LastTransferFailed = true;
    CheckAddressToPublish(addressSettings);
    const bool openPage = request == TPageRequest::OpenPage;
    if (!openPage)
        ChangePage(1);
    // Only a template that was loaded goes out; the built-in one stands in for a missing
    // open page (a first start), never for a missing close page.
    RequirePublishableTemplate(openPage);
    const bool transferEnded = RunHandler([this] { Button3Click(); }); // shows its failure
    if (LastTransferFailed)
        return; // the window stays open
    unattendedPublished_ = true;
    // Published: a failure from here on (the log-out, the template's save at the close)
    // must not read as if the page had not gone out.
    if (!transferEnded || !close())
        throw Exception("The page was published, but the run could not end cleanly");
}

void TMainForm::FormClose() {
    SaveSelectedTemplate();
}

void TMainForm::FormDestroy() {
    PageLines.reset();
}

int TMainForm::ExitStatus() const {
    if (LastTransferFailed)
        return LoginRefused ? LoginRefusedExitStatus : FailedExitStatus;
    if (LastCheckFailed)
        return PublishedButNotServedExitStatus;
    if (unattended_ && !closed_)
        return unattendedPublished_ ? PublishedWithFailureExitStatus : FailedExitStatus;
    return 0;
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
    // A close handler that fails refuses the close: the window stays and the program runs on.
    if (RunHandler([this] { FormClose(); })) {
        closed_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::Button2Click() {
    if (SettingDialog != nullptr)
        SettingDialog->exec(); // the dialog's OK applies and saves the values itself
}

// ---- templates ----

void TMainForm::SaveSelectedTemplate() {
    const std::string name = TemplateFileName(selectedTab_);
    if (name.empty())
        return;
    const std::string path = ApplicationDirectory() + name;
    const QString text = EditorText(*Memo1);
    if (!document_.MaySave(text))
        return; // the file that could not be loaded stays as it is
    const std::optional<std::string> bytes = document_.BytesToSave(text);
    if (!bytes)
        ThrowUnrepresentable(path, text, document_.Encoding);
    WriteFileAtomicallyUnlessHeld(path, *bytes);
    document_.Origin = TTemplateOrigin::File;
    document_.Bytes = *bytes;
    document_.Text = text;
    document_.LoadError.clear();
}

void TMainForm::LoadSelectedTemplate() {
    const std::string name = TemplateFileName(selectedTab_);
    if (name.empty())
        return;
    try {
        TTemplateDocument loaded = LoadTemplateDocument(ApplicationDirectory() + name);
        if (loaded.Text != EditorText(*Memo1))
            SetEditorText(*Memo1, loaded.Text);
        loaded.Text = EditorText(*Memo1);
        document_ = std::move(loaded);
    } catch (const Exception& error) {
        // The editor keeps its text, which is not the file's: until the user types a new
        // one, nothing may be saved over the file or published from it.
        document_.Origin = TTemplateOrigin::Unloadable;
        document_.LoadError = error.Message;
        document_.Text = EditorText(*Memo1);
        throw;
    }
}

void TMainForm::RequirePublishableTemplate(bool builtinAllowed) const {
    const std::string path = ApplicationDirectory() + TemplateFileName(selectedTab_);
    if (document_.Origin == TTemplateOrigin::Unloadable)
        throw Exception(document_.LoadError + "; nothing was published");
    if (document_.Origin == TTemplateOrigin::Builtin && !builtinAllowed)
        throw EFOpenError(path, "it does not exist; nothing was published");
}

void TMainForm::TabControl1Changing(bool& allowChange) {
    (void)allowChange;
    SaveSelectedTemplate();
}

void TMainForm::TabControl1Change() {
    LoadSelectedTemplate();
}

void TMainForm::OnTabChangedByUser(int index) {
    const int previous = selectedTab_;
    bool allowChange = true;
    const bool saved = RunHandler([&] { TabControl1Changing(allowChange); });
    if (!saved || !allowChange) {
        // The old tab's text could not be saved: keep it in the editor and the tab selected
        // rather than load the other template over it.
        const QSignalBlocker blocker(TabControl1);
        TabControl1->setCurrentIndex(previous);
        return;
    }
    selectedTab_ = index;
    RunHandler([this] { TabControl1Change(); });
}

void TMainForm::ChangePage(int32_t value) {
    SaveSelectedTemplate();
    {
        const QSignalBlocker blocker(TabControl1); // a selection by program fires no tab event
        TabControl1->setCurrentIndex(value);
    }
    selectedTab_ = TabControl1->currentIndex();
    LoadSelectedTemplate();
}

// ---- page generator and preview ----

std::string TMainForm::SelectedAddress() const {
    const int entry = SelectedEntry();
    return entry >= 0 ? ListBox1->item(entry)->text().toStdString() : std::string("???");
}

void TMainForm::GeneratePage() {
    const std::string path = ApplicationDirectory() + "ip.html";
    const QString text = EditorText(*Memo1);
    const std::optional<std::string> source = document_.BytesToExpand(text);
    if (!source)
        ThrowUnrepresentable(path, text, document_.Encoding);
    const TPageInput input{*source, document_.Encoding, SelectedAddress(), Edit1->text()};
    GeneratePageFile(path, input, *PageLines);
}

void TMainForm::Button1Click() {
    GeneratePage();
    if (Button1->text() != OverwriteCaption && OpenDocument)
        OpenDocument(
            QUrl::fromLocalFile(QString::fromStdString(ApplicationDirectory() + "ip.html")));
    Button1->setText(OverwriteCaption);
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

void TMainForm::Button4Click() {
    // The status line tells the selected entry's kind, unless it waits for the router.
    if (!RefreshAddressList(LoadAddressSettings(), true))
        ShowSelectedAddressKind();
}

bool TMainForm::RefreshAddressList(const TAddressSettings& settings, bool byUser) {
    ++lookupNumber_; // an answer to an earlier refresh no longer counts
    publicRow_ = -1;
    selectPublic_ = settings.SelectPublic;
    {
        const TProgramSelection programSelection(selectingByProgram_);
        ListBox1->clear();
    }
    const std::optional<std::vector<TInterfaceAddress>> interfaces =
        ListInterfaces ? ListInterfaces() : std::nullopt;
    for (const std::string& address : LocalAddresses(interfaces)) {
        auto* item = new QListWidgetItem(QString::fromStdString(address), ListBox1);
        item->setSizeHint(QSize(0, 16));
        item->setToolTip(AddressLabel(address, {}));
    }
    if (AddressIndex >= 0 && AddressIndex < ListBox1->count())
        SelectEntry(AddressIndex);

    const TPublicAddressQuery query = PublicAddressQueryFor(settings);
    if (!settings.Discovery || !(byUser || settings.SelectPublic) || !LookUpPublicAddress ||
        !AsksAnything(query))
        return false;
    SetStatus(QStringLiteral("公開アドレスを問い合わせ中.."));
    QFuture<TPublicAddressResult> lookup = LookUpPublicAddress(query);
    if (unattended_) {
        // Nothing else happens before the transfer: wait (the lookup ends by its bound).
        lookup.waitForFinished();
        AddPublicAddress(lookup.result());
        return false;
    }
    // The window goes on; the answer comes back on the window thread.
    auto* watcher = new QFutureWatcher<TPublicAddressResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number = lookupNumber_] {
        watcher->deleteLater();
        if (number == lookupNumber_ && watcher->future().resultCount() > 0)
            RunHandler([&] { AddPublicAddress(watcher->future().result()); });
    });
    watcher->setFuture(lookup);
    return true;
}

void TMainForm::AddPublicAddress(const TPublicAddressResult& result) {
    if (!result.Address) {
        SetStatus(QStringLiteral("公開アドレスなし: ") + QString::fromStdString(result.Failure));
        if (unattended_)
            WriteWarningToStandardError("no public address: " + result.Failure);
        return;
    }
    const TAddressOrigin origin{result.Source};
    auto* item = new QListWidgetItem(QString::fromStdString(*result.Address), ListBox1);
    item->setSizeHint(QSize(0, 16));
    item->setToolTip(AddressLabel(*result.Address, origin));
    item->setData(OriginRole, static_cast<int>(result.Source));
    publicRow_ = ListBox1->row(item);
    // The entry may be the one the index names: the index applies as it does to any entry.
    if (selectPublic_ || (SelectedEntry() < 0 && AddressIndex == publicRow_))
        SelectEntry(publicRow_);
    if (const QString disagreement = DisagreementLabel(result); !disagreement.isEmpty()) {
        SetStatus(disagreement);
        if (unattended_)
            WriteWarningToStandardError("public addresses disagree: " + DisagreementText(result));
    } else if (SelectedEntry() == publicRow_) {
        ShowSelectedAddressKind();
    } else {
        SetStatus(AddressLabel(*result.Address, origin) + QStringLiteral(": ") + item->text());
    }
}

TAddressOrigin TMainForm::EntryOrigin(int row) const {
    TAddressOrigin origin;
    const QListWidgetItem* item = row >= 0 ? ListBox1->item(row) : nullptr;
    if (item != nullptr && item->data(OriginRole).isValid())
        origin.PublicSource = static_cast<TPublicAddressSource>(item->data(OriginRole).toInt());
    return origin;
}

void TMainForm::ShowSelectedAddressKind() {
    const int entry = SelectedEntry();
    if (entry < 0)
        return;
    const std::string address = SelectedAddress();
    const TAddressOrigin origin = EntryOrigin(entry);
    SetStatus(ReachableAddress(address) ? AddressLabel(address, origin)
                                        : UnreachableWarning(address, origin));
}

void TMainForm::CheckAddressToPublish(const TAddressSettings& settings) {
    const int entry = SelectedEntry();
    if (entry >= 0 && ReachableAddress(SelectedAddress()))
        return;
    const TAddressOrigin origin = EntryOrigin(entry);
    const std::string address = SelectedAddress();
    if (settings.RefuseUnreachable)
        throw Exception(UnreachableWarning(address, origin).toStdString() +
                        QStringLiteral(": 公開しません (Address/RefuseUnreachable)").toStdString());
    WriteWarningToStandardError(UnreachableWarningText(address, origin));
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
    Edit2->setText(QString::number(SelectedEntry()));
    Edit2Change();
    ShowSelectedAddressKind();
}

void TMainForm::Edit2Change() {
    int32_t value = TryStrToInt(Edit2->text().toStdString()).value_or(0);
    if (value < 0)
        value = 0;
    AddressIndex = value;
    SaveAddressIndex(AddressIndex);

    const int count = ListBox1->count();
    if (AddressIndex < count)
        SelectEntry(AddressIndex);
    else if (count > 0)
        SelectEntry(0);
    else
        SelectEntry(-1);
}

// ---- transfer ----

void TMainForm::SetStatus(const QString& text) {
    Panel1->setText(text);
}

void TMainForm::Button3Click() {
    TPublishRecord record;
    record.Time = QDateTime::currentDateTimeUtc();
    record.Page = selectedTab_ == 1 ? TPublishedPage::Close : TPublishedPage::Open;
    if (SelectedEntry() >= 0)
        record.Address = SelectedAddress();
    try {
        TransferPage();
        record.Published = true;
    } catch (const std::exception& error) {
        // The page may have gone out before the failure (a log-out that failed).
        record.Published = !LastTransferFailed;
        record.CheckFailed = LastCheckFailed;
        record.Message = error.what();
        RecordPublish(std::move(record));
        throw;
    }
    RecordPublish(std::move(record));
}

void TMainForm::RecordPublish(TPublishRecord record) {
    LastPublish = record;
    WritePublishRecord(ApplicationDirectory(), std::move(record));
}

void TMainForm::TransferPage() {
    transferRunning_ = true;
    LastTransferFailed = true;
    TPublisher publisher(Ftp, *this);
    struct TTransferEnd {
        TMainForm& form;
        const TPublisher& publisher;
        ~TTransferEnd() {
            form.transferRunning_ = false;
            form.LastTransferFailed = !publisher.Published();
            form.LastCheckFailed = publisher.CheckFailed();
        }
    } transferEnd{*this, publisher};

    publisher.OnStatus = [this](const std::string& text) {
        SetStatus(QString::fromStdString(text));
    };
    LoginRefused = false;
    try {
        publisher.Publish(ApplicationDirectory() + "ip.html", [this] {
            GeneratePage();
            return SelectedAddress();
        });
    } catch (const EProtocolError& error) {
        // A refused log-in has its own exit status: retrying it helps nobody.
        LoginRefused = !publisher.Published() && error.Code == 530;
        throw;
    }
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
