#include "app/core/publish_session.h"

#include "app/core/address_identity.h"
#include "app/core/instance_lock.h"
#include "app/core/local_addresses.h"
#include "app/core/page_file.h"
#include "app/core/page_generator.h"
#include "app/core/publisher.h"
#include "app/core/publishing_setup.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/translated_text.h"
#include "net/ftp.h"
#include "net/tcpip_errors.h"
#include "settings/address_settings.h"
#include "settings/settings.h"
#include "settings/transfer_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

namespace {

std::string PagePath() {
    return ApplicationDirectory() + "ip.html";
}

// Whether the template shows the address (%I) anywhere.
bool ShowsAddress(const std::string& templateBytes) {
    bool shown = false;
    const auto nothing = [] { return std::string(); };
    ExpandTemplate(templateBytes, {nothing, nothing,
                                   [&shown] {
                                       shown = true;
                                       return std::string();
                                   },
                                   nothing});
    return shown;
}

// The name of the interface that holds the address; empty when none does (the host
// name's lookup, the test seam).
std::string InterfaceNameOf(const std::string& address,
                            const std::optional<std::vector<TInterfaceAddress>>& interfaces) {
    if (!interfaces)
        return {};
    for (const TInterfaceAddress& own : *interfaces) {
        if (own.Text == address && own.InterfaceUp && own.Carrier)
            return own.InterfaceName;
    }
    return {};
}

} // namespace

TPublishSession::TPublishSession(T_FTP& ftp, TTransferSettings& transfer)
    : ftp_(ftp), transfer_(transfer), document_(BuiltinTemplateDocument()) {}

void TPublishSession::Status(const std::string& text) const {
    if (Observer.Status)
        Observer.Status(text);
}

std::optional<QString> TPublishSession::EditedText() const {
    if (Observer.EditedText)
        return Observer.EditedText();
    return std::nullopt;
}

bool TPublishSession::Step(const std::function<void()>& step) {
    return RunHandler(step, [this](const std::string& text) { messages_.push_back(text); });
}

void TPublishSession::Open() {
    SetApplicationDirectory(ProgramDirectory());
    RemoveStaleTemporaryFiles(
        ApplicationDirectory(),
        {"Orvane.INI", "open.html", "close.html", "ip.html", std::string(PublishRecordFileName)});
    if (const std::optional<TPublishRecord> record = ReadPublishRecord(ApplicationDirectory()))
        Status(PublishRecordStatusText(*record));
    WriteMissingTemplates(ApplicationDirectory());
    LoadTemplate(page_);
}

// ---- templates ----

void TPublishSession::LoadTemplate(int page) {
    page_ = page;
    const std::string name = TemplateFileName(page_);
    if (name.empty())
        return;
    try {
        document_ = LoadTemplateDocument(ApplicationDirectory() + name, page_);
    } catch (const Exception& error) {
        // The text stays what it was, which is not the file's.
        document_.Origin = TTemplateOrigin::Unloadable;
        document_.LoadError = error.Message;
        AdoptEditedText();
        if (Observer.TemplateLoaded)
            Observer.TemplateLoaded();
        throw;
    }
    if (Observer.TemplateLoaded)
        Observer.TemplateLoaded();
    AdoptEditedText();
}

void TPublishSession::AdoptEditedText() {
    if (std::optional<QString> text = EditedText())
        document_.SetText(std::move(*text));
}

void TPublishSession::SaveTemplate() {
    const std::string name = TemplateFileName(page_);
    if (name.empty())
        return;
    const std::string path = ApplicationDirectory() + name;
    const std::optional<QString> text = EditedText();
    if (!document_.MaySave(text))
        return; // the file that could not be loaded stays as it is
    std::shared_ptr<const std::string> bytes = document_.BytesToSave(text);
    if (!bytes) // only an edited text can hold a character without a code
        ThrowUnrepresentable(path, *text, document_.Encoding);
    // The document's own bytes over a file untouched since they were read or written: the
    // file holds them, and a large one is not read again to tell.
    const bool held =
        bytes == document_.Bytes && document_.Stamp && FileStampOf(path) == document_.Stamp;
    if (!held) {
        WriteFileAtomicallyUnlessHeld(path, *bytes);
        document_.Stamp = FileStampOf(path);
    }
    document_.Origin = TTemplateOrigin::File;
    document_.Bytes = std::move(bytes);
    if (text)
        document_.SetText(*text);
    document_.LoadError.clear();
}

void TPublishSession::ChangePage(int page) {
    SaveTemplate();
    LoadTemplate(page);
}

void TPublishSession::RequirePublishableTemplate(bool builtinAllowed) const {
    if (document_.Origin == TTemplateOrigin::Unloadable)
        throw Exception(
            FillIn(TrText("TPublishSession", "%1; nothing was published"), {document_.LoadError}));
    if (document_.Origin == TTemplateOrigin::Builtin && !builtinAllowed)
        throw EFOpenError(ApplicationDirectory() + TemplateFileName(page_),
                          TrText("TPublishSession", "it does not exist; nothing was published"));
}

// ---- addresses ----

std::string TPublishSession::SelectedAddress() const {
    return selected_ >= 0 ? entries_[static_cast<size_t>(selected_)].Address : std::string("???");
}

int TPublishSession::RowForIndex(int32_t index, int count) {
    const int row = std::max(index, 0);
    return row < count ? row : count > 0 ? 0 : -1;
}

void TPublishSession::Select(int row) {
    const int count = static_cast<int>(entries_.size());
    const int selected = row >= 0 && row < count ? row : -1;
    if (selected == selected_)
        return;
    selected_ = selected;
    if (Observer.SelectionChanged)
        Observer.SelectionChanged();
}

std::optional<TPublishSession::TPendingLookup>
TPublishSession::RefreshAddresses(const TAddressSettings& settings, bool byUser) {
    ++lookupNumber_; // an answer to an earlier refresh no longer counts
    lookupFailure_.reset();
    lookupAnswer_.reset();
    lookupAnswered_ = false;
    publicRow_ = -1;
    chosenEntry_ = settings.ChosenEntry;
    selectPublic_ = settings.SelectPublic || ChoosesTheRouter(chosenEntry_);
    entries_.clear();
    const std::optional<std::vector<TInterfaceAddress>> interfaces =
        ListInterfaces ? ListInterfaces() : std::nullopt;
    for (const std::string& address : LocalAddresses(interfaces))
        entries_.push_back({address, {{}, InterfaceNameOf(address, interfaces)}});
    const int count = static_cast<int>(entries_.size());
    const int32_t index = transfer_.AddressIndex;
    selected_ = !chosenEntry_.empty()         ? RowOfIdentity(entries_, chosenEntry_)
                : index >= 0 && index < count ? index
                                              : -1;
    if (Observer.EntriesChanged)
        Observer.EntriesChanged();

    const TPublicAddressQuery query = PublicAddressQueryFor(settings);
    if (!settings.Discovery || !(byUser || selectPublic_) || !LookUpPublicAddress ||
        !AsksAnything(query))
        return std::nullopt;
    Status(QCoreApplication::translate("TPublishSession", "公開アドレスを問い合わせ中.."));
    lookupAnswer_ = LookUpPublicAddress(query);
    return TPendingLookup{lookupNumber_, *lookupAnswer_};
}

void TPublishSession::AddPublicAddress(int lookupNumber, const TPublicAddressResult& result) {
    if (lookupNumber != lookupNumber_ || lookupAnswered_)
        return;
    lookupAnswered_ = true;
    if (!result.Address) {
        // An unattended run fails with the reason (RunUnattended).
        lookupFailure_ = result.Failure;
        Status(QCoreApplication::translate("TPublishSession", "公開アドレスなし: %1")
                   .arg(QString::fromStdString(result.Failure)));
        return;
    }
    entries_.push_back({*result.Address, TAddressOrigin{result.Source, {}}});
    publicRow_ = static_cast<int>(entries_.size()) - 1;
    // The entry may be the one the index names: the index applies as it does to any entry.
    if (selectPublic_ ||
        (chosenEntry_.empty() && selected_ < 0 && transfer_.AddressIndex == publicRow_))
        selected_ = publicRow_;
    if (Observer.EntriesChanged)
        Observer.EntriesChanged();
    const TAddressEntry& entry = entries_.back();
    if (!DisagreementText(result).empty()) {
        const QString disagreement = DisagreementLabel(result);
        Status(disagreement);
        if (unattended_)
            WriteWarningToStandardError(disagreement.toStdString());
    } else if (selected_ == publicRow_) {
        Status(SelectedAddressKind());
    } else {
        Status(AddressLabel(entry.Address, entry.Origin) + QStringLiteral(": ") +
               QString::fromStdString(entry.Address));
    }
}

void TPublishSession::AddLookupAnswer(int lookupNumber,
                                      const QFuture<TPublicAddressResult>& answer) {
    // A lookup that ended without its answer (its thread gave up before it had one) found
    // nothing; result() must not be asked then.
    AddPublicAddress(
        lookupNumber,
        answer.resultCount() > 0
            ? answer.result()
            : TPublicAddressResult{std::nullopt,
                                   TPublicAddressSource::Upnp,
                                   TrText("TPublishSession", "the lookup ended without an answer"),
                                   {}});
}

void TPublishSession::AwaitPublicAddress() {
    if (lookupAnswered_ || !lookupAnswer_)
        return;
    lookupAnswer_->waitForFinished(); // it ends by its bound
    AddLookupAnswer(lookupNumber_, *lookupAnswer_);
}

std::optional<int> TPublishSession::ChooseFirstShowAddress(const TAddressSettings& settings) {
    if (!RefreshAddresses(settings, false))
        return RowOfChoice();
    // A lookup starts only when the public address is to be selected.
    AwaitPublicAddress();
    return publicRow_ >= 0 ? std::optional(publicRow_) : std::nullopt;
}

void TPublishSession::SelectPublicIfWanted() {
    if (selectPublic_ && publicRow_ >= 0)
        Select(publicRow_);
}

int TPublishSession::RowOfChoice() const {
    return chosenEntry_.empty()
               ? RowForIndex(transfer_.AddressIndex, static_cast<int>(entries_.size()))
               : RowOfIdentity(entries_, chosenEntry_);
}

void TPublishSession::ApplyAddressIndex(int32_t value, bool byUser) {
    transfer_.AddressIndex = std::max(value, 0);
    SaveAddressIndex(transfer_.AddressIndex);
    if (!byUser) {
        Select(RowOfChoice());
        return;
    }
    Select(RowForIndex(transfer_.AddressIndex, static_cast<int>(entries_.size())));
    RememberChoice();
}

void TPublishSession::RememberChoice() {
    chosenEntry_ = selected_ >= 0 ? EntryIdentity(entries_[static_cast<size_t>(selected_)]) : "";
    SaveChosenEntry(chosenEntry_);
}

QString TPublishSession::SelectedAddressKind() const {
    if (selected_ < 0)
        return {};
    const TAddressEntry& entry = entries_[static_cast<size_t>(selected_)];
    return ReachableAddress(entry.Address) ? AddressLabel(entry.Address, entry.Origin)
                                           : UnreachableWarning(entry.Address, entry.Origin);
}

void TPublishSession::RequireReachableAddress(const TAddressSettings& settings) const {
    const std::string address = SelectedAddress();
    if (selected_ >= 0 && ReachableAddress(address))
        return;
    const TAddressOrigin origin =
        selected_ >= 0 ? entries_[static_cast<size_t>(selected_)].Origin : TAddressOrigin{};
    if (settings.RefuseUnreachable)
        throw Exception(UnreachableWarning(address, origin).toStdString() +
                        TrText("TPublishSession", ": 公開しません (Address/RefuseUnreachable)"));
    WriteWarningToStandardError(UnreachableWarningText(address, origin));
}

std::optional<TAddressEntry> TPublishSession::AddressToPublish(const TAddressSettings& settings) {
    const std::optional<int> row = ChooseFirstShowAddress(settings);
    if (!row || *row < 0)
        return std::nullopt;
    return entries_[static_cast<size_t>(*row)];
}

void TPublishSession::TakeGivenAddress() {
    if (GivenAddress->Origin.PublicSource) {
        const TPublicAddressSource source = *GivenAddress->Origin.PublicSource;
        AddPublicAddress(lookupNumber_,
                         {GivenAddress->Address, source, {}, {{source, GivenAddress->Address}}});
    }
    const auto given = std::find_if(entries_.begin(), entries_.end(), [&](const TAddressEntry& e) {
        return e.Address == GivenAddress->Address &&
               e.Origin.PublicSource == GivenAddress->Origin.PublicSource;
    });
    Select(given == entries_.end() ? -1 : static_cast<int>(given - entries_.begin()));
}

// ---- publishing ----

TPublishSnapshot TPublishSession::Snapshot(const QString& freeText) const {
    TPublishSnapshot snapshot;
    snapshot.Page = page_ == 1 ? TPublishedPage::Close : TPublishedPage::Open;
    const std::optional<QString> text = EditedText();
    snapshot.TemplateText = text.value_or(QString());
    snapshot.TemplateBytes = document_.BytesToExpand(text);
    snapshot.Encoding = document_.Encoding;
    if (selected_ >= 0)
        snapshot.Address = SelectedAddress();
    snapshot.FreeText = freeText;
    return snapshot;
}

std::shared_ptr<const std::string> TPublishSession::WritePage(const TPublishSnapshot& snapshot,
                                                              TStringList& lines) const {
    const std::string path = PagePath();
    if (!snapshot.TemplateBytes)
        ThrowUnrepresentable(path, snapshot.TemplateText, snapshot.Encoding);
    const TPageInput input{*snapshot.TemplateBytes, snapshot.Encoding,
                           snapshot.Address.value_or("???"), snapshot.FreeText};
    return GeneratePageFile(path, input, lines);
}

std::string TPublishSession::ServerKey() const {
    return ServerKeyOf(ftp_.Hostname, ftp_.Port);
}

TPublishRecord TPublishSession::RecordOf(const TPublishSnapshot& snapshot) const {
    TPublishRecord record;
    record.Time = QDateTime::currentDateTimeUtc();
    record.Page = snapshot.Page;
    record.Address = snapshot.Address.value_or(std::string());
    return record;
}

void TPublishSession::WriteRecord(TPublishRecord& record) {
    record.Published = outcome_ && outcome_->Published;
    record.CheckFailed = outcome_ && outcome_->CheckFailed;
    // What the server refused or offers is remembered for it; what the run did not ask, the
    // record keeps.
    const TPublishOutcome found = outcome_.value_or(TPublishOutcome{});
    // A run that stopped before its transfer (or found no record) reads it here.
    const std::optional<TPublishRecord> before =
        found.RecordBefore ? found.RecordBefore : ReadPublishRecord(ApplicationDirectory());
    const TPublishRecord previous = before.value_or(TPublishRecord{});
    record.TlsRefusal =
        RefusalAfterRun(previous.TlsRefusal, found.TlsAccepted, ServerKey(), record.Time);
    record.EpsvRefusal =
        RefusalAfterRun(previous.EpsvRefusal, found.EpsvTaken, ServerKey(), record.Time);
    record.Hashing = found.Hashing.value_or(previous.Hashing);
    // What the check found tells more than the closing words.
    if (record.CheckFailed && !checkMessage_.empty())
        record.Message = checkMessage_;
    WritePublishRecord(ApplicationDirectory(), record, before);
}

void TPublishSession::Publish(const TPublishSnapshot& snapshot, TStringList& lines) {
    RequirePublishingSetUp(ApplicationDirectory());
    // An unattended run publishing from the folder at this moment: the click does not wait.
    const TFolderLock lock = LockForPublishing(ApplicationDirectory(), std::chrono::seconds(0));
    TPublishRecord record = RecordOf(snapshot);
    try {
        Transfer(snapshot, lines);
    } catch (const std::exception& error) {
        record.Message = error.what();
        WriteRecord(record);
        throw;
    }
    WriteRecord(record);
}

void TPublishSession::Transfer(const TPublishSnapshot& snapshot, TStringList& lines) {
    outcome_ = TPublishOutcome{};
    checkMessage_.clear();
    // A page that would show "???" for the address tells visitors nothing: nothing is sent.
    if (!snapshot.Address && snapshot.TemplateBytes && ShowsAddress(*snapshot.TemplateBytes))
        throw Exception(TrText("TPublishSession", "No address is selected for %I: choose one in "
                                                  "the address list; nothing was published"));
    busy_ = true;
    // What the server refused within the day is not asked again (a round trip each): under
    // IfOffered AUTH TLS (the publish still goes as IfOffered, and warns of the clear text),
    // and EPSV. The read-back's hash command is the publisher's to use.
    outcome_->RecordBefore = ReadPublishRecord(ApplicationDirectory());
    const TPublishRecord memory = outcome_->RecordBefore.value_or(TPublishRecord{});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ftp_.LeaveOutTlsOffer = ftp_.Encryption == TFtpEncryption::IfOffered &&
                            RecentlyRefused(memory.TlsRefusal, ServerKey(), now);
    ftp_.LeaveOutExtendedPassive = RecentlyRefused(memory.EpsvRefusal, ServerKey(), now);
    try {
        // The window reads the password at its first need (LoadSettingsDeferringPassword).
        LoadPendingPassword(ftp_, transfer_);
    } catch (const ECredentialStoreError&) {
        // PasswordError holds why: the publisher refuses to send anything with it.
    }
    TPublisher publisher(ftp_, transfer_);
    publisher.HashMemory = memory.Hashing;
    struct TTransferEnd {
        TPublishSession& session;
        const TPublisher& publisher;
        ~TTransferEnd() {
            session.busy_ = false;
            session.outcome_->Published = publisher.Published();
            session.outcome_->CheckFailed = publisher.CheckFailed();
            if (session.transfer_.Protocol == TTransferProtocol::Ftp) {
                session.outcome_->TlsAccepted = session.ftp_.TlsAccepted();
                session.outcome_->EpsvTaken = session.ftp_.ExtendedPassiveTaken();
            }
            session.outcome_->Hashing = publisher.HashMemoryAfter();
            session.ftp_.LeaveOutTlsOffer = false;
            session.ftp_.LeaveOutExtendedPassive = false;
        }
    } transferEnd{*this, publisher};
    publisher.OnStatus = [this](const std::string& text) { Status(text); };
    try {
        publisher.Publish(PagePath(), [&] {
            return TGeneratedPage{WritePage(snapshot, lines), snapshot.Address.value_or("???")};
        });
    } catch (const EProtocolError& error) {
        // A refused log-in has its own exit status: retrying it helps nobody.
        outcome_->LoginRefused = !publisher.Published() && error.Code == 530;
        throw;
    } catch (const EPublishCheckError& error) {
        checkMessage_ = error.Message;
        throw;
    }
}

int TPublishSession::ExitStatus(bool ended) const {
    if (!outcome_)
        return PublishedExitStatus;
    if (outcome_->NotConfigured)
        return NotConfiguredExitStatus;
    if (!outcome_->Published)
        return outcome_->LoginRefused ? LoginRefusedExitStatus : FailedExitStatus;
    if (outcome_->CheckFailed)
        return PublishedButNotServedExitStatus;
    return ended ? PublishedExitStatus : PublishedWithFailureExitStatus;
}

// ---- the unattended run ----

std::optional<TPublishResult> TPublishSession::RefuseUnlessSetUp(TPageRequest page) {
    if (Step([] { RequirePublishingSetUp(ApplicationDirectory()); }))
        return std::nullopt;
    outcome_ = TPublishOutcome{};
    outcome_->NotConfigured = true;
    TPublishResult result;
    result.ExitStatus = ExitStatus(false);
    result.Messages = messages_;
    result.Record.Time = QDateTime::currentDateTimeUtc();
    result.Record.Page =
        page == TPageRequest::ClosePage ? TPublishedPage::Close : TPublishedPage::Open;
    result.Record.Message = messages_.back();
    return result;
}

TPublishResult TPublishSession::RunUnattended(TPageRequest page, const QString& freeText,
                                              const std::function<void()>& finish) {
    unattended_ = true;
    if (std::optional<TPublishResult> refused = RefuseUnlessSetUp(page))
        return *refused;
    // Until the page goes out, the run has failed, also when no transfer starts.
    outcome_ = TPublishOutcome{};
    const bool openPage = page != TPageRequest::ClosePage;
    TPublishRecord record;
    record.Time = QDateTime::currentDateTimeUtc();
    record.Page = openPage ? TPublishedPage::Open : TPublishedPage::Close;

    // The first show: the address list, the index box, the public address.
    TAddressSettings addressSettings;
    Step([&] { addressSettings = LoadAddressSettings(); });
    TAddressSettings refreshSettings = addressSettings;
    refreshSettings.Discovery = refreshSettings.Discovery && !GivenAddress; // the watch asked
    // Nothing else happens before the lookup has answered. The selection then follows the
    // window's first show step by step: the index box applies the index (a refused save
    // leaves the selection as the refresh made it), then the public address when wanted.
    const bool publicMissing = !ChooseFirstShowAddress(refreshSettings);
    if (transfer_.AddressIndex != 0) // the index box shows the index: a change applies it
        Step([this] { ApplyAddressIndex(transfer_.AddressIndex); });
    SelectPublicIfWanted();
    if (GivenAddress)
        TakeGivenAddress();
    // publicMissing: the public address was wanted and not found; a local address in its
    // place would send visitors nowhere (the run fails below).
    if (selected_ >= 0 && !publicMissing)
        record.Address = SelectedAddress();

    bool transferEnded = false;
    bool ended = false;
    // Held until the record is written: a publish from the folder meanwhile (the window's,
    // the watch's child) would otherwise have its record overwritten with an older one's.
    std::optional<TFolderLock> lock;
    Step([&] {
        // Another publish from the folder ends first.
        lock.emplace(
            LockForPublishing(ApplicationDirectory(), ReadUnattendedDeadline(SettingsFilePath())));
        if (publicMissing)
            throw Exception(FillIn(TrText("TPublishSession", "no public address: %1; nothing was "
                                                             "published"),
                                   {*lookupFailure_}));
        if (GivenAddress && selected_ < 0)
            throw Exception(FillIn(TrText("TPublishSession",
                                          "the address %1 that the watch found is no longer among "
                                          "the machine's addresses; nothing was published"),
                                   {GivenAddress->Address}));
        RequireReachableAddress(addressSettings);
        if (!openPage)
            ChangePage(1);
        // Only a template that was loaded goes out; the built-in one stands in for an open
        // page that the start could not write, never for a close page.
        RequirePublishableTemplate(openPage);
        const TPublishSnapshot snapshot = Snapshot(freeText);
        record.Address = snapshot.Address.value_or(std::string());
        // The run's page lines go with the transfer: nothing shows them afterwards.
        transferEnded = Step([&] {
            TStringList lines;
            Transfer(snapshot, lines);
        });
        if (!outcome_->Published)
            return;
        // A transfer that did not end cleanly keeps the window open, to show what failed.
        ended = transferEnded && Step([&] {
                    if (finish)
                        finish();
                    else
                        SaveTemplate();
                });
        // Published: a failure from here on must not read as if the page had not gone out.
        if (!transferEnded || !ended)
            throw Exception(TrText("TPublishSession",
                                   "The page was published, but the run could not end cleanly"));
    });
    if (!messages_.empty())
        record.Message = messages_.back();
    WriteRecord(record);
    TPublishResult result;
    result.ExitStatus = ExitStatus(transferEnded && ended);
    result.Messages = messages_;
    result.Record = record;
    return result;
}
