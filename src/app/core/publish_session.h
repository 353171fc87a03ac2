#pragma once

#include "app/core/address_labels.h"
#include "app/core/exit_status.h"
#include "app/core/page_request.h"
#include "app/core/publish_record.h"
#include "app/core/template_document.h"
#include "framework/string_list.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class T_FTP;
struct TAddressSettings;
struct TTransferSettings;

// One entry of the address list: the address as %I publishes it, and where it came from.
struct TAddressEntry {
    std::string Address;
    TAddressOrigin Origin;
};

// What one publish sends, taken when "転送" is pressed or the unattended run reaches its
// publish: the page, its template, the address and the free text. What changes afterwards (a
// click on the other tab or another address while the transfer waits) does not reach it.
struct TPublishSnapshot {
    TPublishedPage Page = TPublishedPage::Open;
    QString TemplateText; // the template as the user has it in the editor; empty without one
    // The template's bytes to expand (the document's own, shared, when the text is
    // unchanged); null when a character of the text has no code in its encoding (the
    // generation then raises the file-creation error naming it).
    std::shared_ptr<const std::string> TemplateBytes;
    TTemplateEncoding Encoding = TTemplateEncoding::Utf8;
    std::optional<std::string> Address; // nothing when no entry is selected
    QString FreeText;                   // %S
};

// How the last publish (or unattended run) of the session ended.
struct TPublishOutcome {
    bool Published = false;                // the page went out under its remote name
    bool CheckFailed = false;              // it went out, but a check found it not served as sent
    bool LoginRefused = false;             // the server refused the log-in (530)
    bool NotConfigured = false;            // refused before anything: not configured yet
    std::optional<bool> TlsAccepted;       // what the log-in's AUTH TLS found (T_FTP::TlsAccepted)
    std::optional<bool> EpsvTaken;         // what its EPSV found (T_FTP::ExtendedPassiveTaken)
    std::optional<TServerHashing> Hashing; // TPublisher::HashMemoryAfter
    // The folder's record as the transfer found it (read once, under the publishing lock):
    // what its servers refused or offer, and what the record written after it carries over.
    std::optional<TPublishRecord> RecordBefore;
};

// What an unattended run did: its exit status, the error texts shown (in order) and the
// publish record it left in the application directory.
struct TPublishResult {
    int ExitStatus = FailedExitStatus;
    std::vector<std::string> Messages;
    TPublishRecord Record;
    // Where the page went, as an address without the user: "ftp://host:port/dir/file" or
    // "sftp://..." (an IPv6 host in brackets); empty when the remote file name is empty (nothing is
    // sent) or the run did not get as far as the settings.
    std::string Destination;
};

// Where the session's state shows; the window mirrors it into its controls. Each may be
// empty.
struct TSessionObserver {
    // The status line's text (UTF-8) of each step.
    std::function<void(const std::string& text)> Status;
    // The address entries were refilled or one was added; the selection may have changed too.
    std::function<void()> EntriesChanged;
    // The selected entry changed.
    std::function<void()> SelectionChanged;
    // Page() and Document() hold a template just loaded (also when the load failed).
    std::function<void()> TemplateLoaded;
    // The template's text as the user has it now (the editor); empty: the document's own.
    std::function<QString()> EditedText;
};

// The publishing session: the state and the rules that the window ("転送" and its unattended
// run) and the runs without a window share, so that both behave the same by construction.
// It works on the front end's FTP component and transfer settings (the settings load and
// dialog write them directly), and holds the page's template document, the address entries
// with their origins and the selection, the public-address lookup and the outcome of the last
// publish. Qt Core only: no widget. Errors are raised as Exception (the front end shows them).
class TPublishSession {
public:
    TPublishSession(T_FTP& ftp, TTransferSettings& transfer);

    TSessionObserver Observer;
    // The machine's interfaces and the public-address lookup; replaceable (tests).
    std::function<std::optional<std::vector<TInterfaceAddress>>()> ListInterfaces =
        InterfaceAddresses;
    std::function<QFuture<TPublicAddressResult>(TPublicAddressQuery)> LookUpPublicAddress =
        FindPublicAddressAsync;

    // The start: the application directory (ProgramDirectory) cleared of stale temporary
    // files, the last publish record's text on the status line, the template files that do
    // not exist yet written with their built-in text (WriteMissingTemplates), the open page's
    // template.
    // Raises as LoadTemplate.
    void Open();

    // ---- templates ----
    // The document's text becomes the edited text as the front end gives it back (after it
    // has shown the document), so that an unchanged text saves the loaded bytes.
    void AdoptEditedText();
    // The page whose template the document holds: 0 the open page, 1 the close page.
    int Page() const { return page_; }
    const TTemplateDocument& Document() const { return document_; }
    // Loads the page's template (the page's built-in one when its file does not exist). A file
    // that cannot be loaded raises and leaves the document unloadable: nothing may be saved
    // over the file or published from it until the user types a new text.
    void LoadTemplate(int page);
    // Writes the page's template back (the edited text in the file's own encoding), never
    // over a file that could not be loaded; a file that holds the bytes already is left.
    void SaveTemplate();
    // Saves the page's template, then loads the other page's.
    void ChangePage(int page);
    // Raises unless the document holds the page's template as loaded from its file (or,
    // where builtinAllowed, the built-in one standing in for a missing file).
    void RequirePublishableTemplate(bool builtinAllowed) const;

    // ---- addresses ----
    const std::vector<TAddressEntry>& Entries() const { return entries_; }
    // The selected entry; -1: none.
    int Selected() const { return selected_; }
    // The selected entry's address; "???" when none is selected (what %I shows).
    std::string SelectedAddress() const;
    // The row that the index selects in a list of `count` entries, as the index box applies
    // it: the entry at the index (a negative one counts as 0), else the first, else none.
    static int RowForIndex(int32_t index, int count);

    // A public-address lookup under way: its number (a later refresh makes it stale) and
    // its answer to come.
    struct TPendingLookup {
        int Number = 0;
        QFuture<TPublicAddressResult> Answer;
    };
    // Refills the entries with the machine's addresses and selects the remembered choice
    // ([Def] SetIpEntry: the entry of that identity, none when it is not in the list), or
    // without one the entry at AddressIndex when it is in the list (else none). When the
    // settings allow it and the user asked (byUser) or the public address is to be selected
    // (SelectPublic, or the router's entry is the remembered choice), the lookup starts: its
    // answer goes to AddPublicAddress.
    std::optional<TPendingLookup> RefreshAddresses(const TAddressSettings& settings, bool byUser);
    // Adds the lookup's public address (a stale answer, and one that was added already, is
    // dropped) and selects it when the settings want it or the index names it; tells it on
    // the status line.
    void AddPublicAddress(int lookupNumber, const TPublicAddressResult& result);
    // AddPublicAddress with the finished lookup's answer; a lookup that finished without one
    // counts as one that found no public address.
    void AddLookupAnswer(int lookupNumber, const QFuture<TPublicAddressResult>& answer);
    // Selects the public address when the settings want it and it is in the list.
    void SelectPublicIfWanted();
    // Waits for the lookup under way, if any (it ends by its bound), and adds its answer
    // (AddLookupAnswer), so that a publish takes the address the settings want and not the
    // one selected while the router had not answered yet.
    void AwaitPublicAddress();
    // The index box's rule (Def/SetIpNo): the value made non-negative is stored in
    // AddressIndex and the settings file. byUser (the user typed it): it selects RowForIndex,
    // and that entry becomes the remembered choice (RememberChoice). Otherwise (the first
    // show, the unattended run) the remembered choice selects, when there is one: the entry
    // of that identity, or none when the list no longer has it; else RowForIndex.
    void ApplyAddressIndex(int32_t value, bool byUser = false);
    // The selected entry becomes the remembered choice: its identity (address_identity.h) is
    // kept and written to the settings file (Def/SetIpEntry; empty when none is selected or
    // the entry has no identity). The front end calls it when the user chooses an entry.
    void RememberChoice();
    // Selects the entry (-1: none) without touching AddressIndex.
    void Select(int row);
    // The status line's text for the selected entry: its kind, or the warning that visitors
    // cannot reach it; empty when none is selected.
    QString SelectedAddressKind() const;
    // An address that visitors cannot reach (none selected included) is refused when the
    // settings say so ([Address] RefuseUnreachable), else published with a warning on stderr.
    void RequireReachableAddress(const TAddressSettings& settings) const;
    // The entry the first show (and so an unattended run) would publish, from the settings
    // and AddressIndex, without storing anything: the public address when the settings want
    // it (nothing when the lookup finds none: a router that misses one answer must not put a
    // private address on the page), else the remembered choice or, without one, the entry
    // that the index selects.
    std::optional<TAddressEntry> AddressToPublish(const TAddressSettings& settings);
    // Set by `orvane watch` for the run it starts (address_hand_over.h): the unattended run
    // publishes this entry, found by the watch's own lookup, and looks nothing up; nothing
    // when the entry is no longer among the machine's addresses.
    std::optional<TAddressEntry> GivenAddress;

    // ---- publishing ----
    // The snapshot of what a publish now would send.
    TPublishSnapshot Snapshot(const QString& freeText) const;
    // Generates the snapshot's page into ip.html (the preview and the publish both) and
    // returns its bytes, which `lines` share.
    std::shared_ptr<const std::string> WritePage(const TPublishSnapshot& snapshot,
                                                 TStringList& lines) const;
    // Publishes the snapshot (TPublisher: log-in, upload, check, log-out) and records how it
    // ended (the publish record in the application directory). Raises the
    // transfer's failure after recording it. An application directory that is not
    // configured yet (RequirePublishingSetUp) raises ENotConfigured first, and a publish
    // from the folder by another process at this moment (LockForPublishing) raises at once:
    // nothing is sent or recorded.
    void Publish(const TPublishSnapshot& snapshot, TStringList& lines);
    // Whether a publish is under way (its waits let the front end's events run).
    bool Busy() const { return busy_; }
    // The exit status for the last outcome: NotConfiguredExitStatus for an unattended run
    // refused as not configured yet; FailedExitStatus (LoginRefusedExitStatus for a
    // refused log-in) when it did not publish, PublishedButNotServedExitStatus when a check
    // failed, PublishedWithFailureExitStatus when it published but the run did not end
    // cleanly (`ended` false), else PublishedExitStatus (also before any publish).
    int ExitStatus(bool ended) const;

    // Runs one step as the front ends' event boundaries do: an error is shown through the
    // application's error box hook and kept for the unattended run's result. Whether it ran
    // through.
    bool Step(const std::function<void()>& step);

    // Refuses an unattended run of the page while the application directory is not
    // configured yet (RequirePublishingSetUp): the error is shown (Step), and the result,
    // with NotConfiguredExitStatus and the record of the refusal, is returned without
    // anything written, looked up or sent. Nothing when the run may go ahead.
    std::optional<TPublishResult> RefuseUnlessSetUp(TPageRequest page);

    // The unattended run of a connection script, from the first show on (Open and the
    // settings load come before it; a directory not configured yet ends it at once, as
    // RefuseUnlessSetUp):
    //   0. the publishing lock of the folder (LockForPublishing), waited for within the
    //      unattended deadline and held until the run's end;
    //   1. the address: the machine's addresses, the public address when [Address]
    //      SelectPublic asks for it (waited for within its bound; when the lookup finds none,
    //      the run fails with "no public address: " and each way's reason, rather than
    //      publishing a local address), Def/SetIpNo (a non-zero index applied as the index box
    //      applies it), GivenAddress when set, an unreachable address refused or warned
    //      about;
    //   2. the close page switches templates (the open one written back, close.html loaded);
    //      only a loaded template is published (the built-in one only for an open.html
    //      that the start could not write);
    //   3. the snapshot is published with `freeText` as %S;
    //   4. when the transfer ended cleanly, `finish` ends the run (the window closes; by
    //      default the template is written back).
    // A failure before the page went out gives FailedExitStatus (LoginRefusedExitStatus for a
    // 530), one after it PublishedWithFailureExitStatus, a failed check
    // PublishedButNotServedExitStatus (winning over later failures). The run's publish record
    // is written either way; each error is shown (Step) and kept in the result.
    TPublishResult RunUnattended(TPageRequest page, const QString& freeText = {},
                                 const std::function<void()>& finish = {});

private:
    void Status(const std::string& text) const;
    // Adds GivenAddress's public address to the entries and selects GivenAddress (none when
    // it is not among them).
    void TakeGivenAddress();
    void Status(const QString& text) const { Status(text.toStdString()); }
    // The editor's text; nothing without an editor (the document's own text stands).
    std::optional<QString> EditedText() const;
    // The transfer of the snapshot; sets outcome_ and the check's message.
    void Transfer(const TPublishSnapshot& snapshot, TStringList& lines);
    TPublishRecord RecordOf(const TPublishSnapshot& snapshot) const;
    void WriteRecord(TPublishRecord& record);
    // The FTP server as the publish record names it: "host:port".
    std::string ServerKey() const;

    T_FTP& ftp_;
    TTransferSettings& transfer_;
    int page_ = 0;
    TTemplateDocument document_;
    std::vector<TAddressEntry> entries_;
    int selected_ = -1;
    // The row that the remembered choice or else the index selects (see ApplyAddressIndex).
    int RowOfChoice() const;
    // The first show's choice (AddressToPublish and the unattended run), storing nothing:
    // the entries refilled, the public address waited for when it is to be selected, and
    // the row to publish: the public address's then, else RowOfChoice (-1: none). Nothing
    // when the public address was to be selected and the lookup found none.
    std::optional<int> ChooseFirstShowAddress(const TAddressSettings& settings);

    // The remembered choice's identity (empty: none, the position decides).
    std::string chosenEntry_;
    // The public address's row (-1: none), whether the selection follows it, and the number
    // of the newest lookup.
    int publicRow_ = -1;
    bool selectPublic_ = false;
    int lookupNumber_ = 0;
    // Why the newest lookup found no public address; nothing while it has not answered or
    // when it found one.
    std::optional<std::string> lookupFailure_;
    // The newest lookup's answer to come; whether it has been added.
    std::optional<QFuture<TPublicAddressResult>> lookupAnswer_;
    bool lookupAnswered_ = false;
    bool unattended_ = false;
    bool busy_ = false;
    std::optional<TPublishOutcome> outcome_;
    std::string checkMessage_;
    std::vector<std::string> messages_;
};
