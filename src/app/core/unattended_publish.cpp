#include "app/core/unattended_publish.h"

#include "app/core/address_labels.h"
#include "app/core/exit_status.h"
#include "app/core/local_addresses.h"
#include "app/core/page_file.h"
#include "app/core/publisher.h"
#include "app/core/template_document.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/string_list.h"
#include "net/ftp.h"
#include "settings/address_settings.h"
#include "settings/settings.h"

#include <algorithm>

namespace {

// The run's state: what the window holds in its controls, without the controls.
class TUnattendedRun {
public:
    TUnattendedRun(TPageRequest page, const TUnattendedEnvironment& environment)
        : page_(page), environment_(environment) {
        TPublisher::PrepareComponent(ftp_);
        if (environment.Trace) {
            ftp_.OnTrace = [trace = environment.Trace](const std::string& s, TTraceLevel level) {
                if (level < ttrace_socket)
                    trace(s);
            };
        }
        document_ = BuiltinTemplateDocument();
    }

    TPublishResult Run() {
        // The window's creation: its directory, cleared of stale temporary files, and the
        // open page's template.
        SetApplicationDirectory(ProgramDirectory());
        Step([this] {
            RemoveStaleTemporaryFiles(ApplicationDirectory(),
                                      {"Orvane.INI", "open.html", "close.html", "ip.html"});
            LoadTemplate(0);
        });
        // The settings dialog's creation.
        Step([this] { LoadSettings(ftp_, transfer_); });
        // The first show: the address, then the page.
        const TAddressSettings addressSettings = LoadAddressSettings();
        ChooseAddress(addressSettings);
        bool transferEnded = false;
        bool closed = false;
        Step([&] {
            RequireReachableAddress(addressSettings);
            const bool openPage = page_ == TPageRequest::OpenPage;
            if (!openPage) {
                SaveTemplate();
                LoadTemplate(1);
            }
            RequirePublishableTemplate(openPage);
            transferEnded = Step([this] { Publish(); });
            if (!published_)
                return;
            // The window's close writes its template back; a failure keeps the window.
            closed = Step([this] { SaveTemplate(); });
            // Published: a failure from here on must not read as if the page had not gone out.
            if (!transferEnded || !closed)
                throw Exception("The page was published, but the run could not end cleanly");
        });
        result_.ExitStatus = !published_
                                 ? (loginRefused_ ? LoginRefusedExitStatus : FailedExitStatus)
                             : checkFailed_              ? PublishedButNotServedExitStatus
                             : !transferEnded || !closed ? PublishedWithFailureExitStatus
                                                         : PublishedExitStatus;
        WriteRecord();
        return std::move(result_);
    }

    void WriteRecord() {
        TPublishRecord& record = result_.Record;
        record.Time = QDateTime::currentDateTimeUtc();
        record.Page =
            page_ == TPageRequest::ClosePage ? TPublishedPage::Close : TPublishedPage::Open;
        if (selected_ >= 0)
            record.Address = Address();
        record.Published = published_;
        record.CheckFailed = checkFailed_;
        if (!result_.Messages.empty())
            record.Message = result_.Messages.back();
        // What the check found tells more than the run's closing words.
        if (checkFailed_ && !checkMessage_.empty())
            record.Message = checkMessage_;
        WritePublishRecord(ApplicationDirectory(), record);
    }

    // Runs one handler as the window's event boundaries do: an error is shown and recorded.
    bool Step(const std::function<void()>& handler) {
        return RunHandler(handler,
                          [this](const std::string& text) { result_.Messages.push_back(text); });
    }

    // As the window's template load: a file that does not exist gives the built-in
    // template; one that cannot be loaded leaves the document marked unloadable.
    void LoadTemplate(int tab) {
        tab_ = tab;
        try {
            document_ = LoadTemplateDocument(ApplicationDirectory() + TemplateFileName(tab));
        } catch (const Exception& error) {
            document_.Origin = TTemplateOrigin::Unloadable;
            document_.LoadError = error.Message;
            throw;
        }
    }

    // As the window's template save: never over a file that could not be loaded; a file
    // that holds these bytes already is left as it is.
    void SaveTemplate() {
        if (!document_.MaySave(document_.Text))
            return;
        const std::string path = ApplicationDirectory() + TemplateFileName(tab_);
        WriteFileAtomicallyUnlessHeld(path, document_.Bytes);
        document_.Origin = TTemplateOrigin::File;
        document_.LoadError.clear();
    }

    // Only a template that was loaded goes out; the built-in one stands in for a missing
    // open page (a first start), never for a missing close page.
    void RequirePublishableTemplate(bool builtinAllowed) const {
        if (document_.Origin == TTemplateOrigin::Unloadable)
            throw Exception(document_.LoadError + "; nothing was published");
        if (document_.Origin == TTemplateOrigin::Builtin && !builtinAllowed)
            throw EFOpenError(ApplicationDirectory() + TemplateFileName(tab_),
                              "it does not exist; nothing was published");
    }

    // As the window's address list and index box at the first show: the list selects
    // Def/SetIpNo when it is in range; the public address joins the list when the settings
    // want it selected; a non-zero index goes through the index box, which stores it (made
    // non-negative) and selects it, or the first entry when it is out of range.
    void ChooseAddress(const TAddressSettings& settings) {
        const std::optional<std::vector<TInterfaceAddress>> interfaces =
            environment_.ListInterfaces ? environment_.ListInterfaces() : std::nullopt;
        for (const std::string& address : LocalAddresses(interfaces))
            entries_.push_back({address, {}});
        const int index = transfer_.AddressIndex;
        selected_ = index >= 0 && index < Count() ? index : -1;

        const TPublicAddressQuery query = PublicAddressQueryFor(settings);
        if (settings.Discovery && settings.SelectPublic && environment_.LookUpPublicAddress &&
            AsksAnything(query)) {
            Status(QStringLiteral("公開アドレスを問い合わせ中..").toStdString());
            QFuture<TPublicAddressResult> lookup = environment_.LookUpPublicAddress(query);
            lookup.waitForFinished(); // the lookup ends by its bound
            AddPublicAddress(lookup.result(), settings.SelectPublic);
        }
        if (transfer_.AddressIndex != 0) {
            Step([&] {
                transfer_.AddressIndex = std::max(0, transfer_.AddressIndex);
                SaveAddressIndex(transfer_.AddressIndex);
                selected_ = transfer_.AddressIndex < Count() ? transfer_.AddressIndex
                            : Count() > 0                    ? 0
                                                             : -1;
            });
        }
        if (settings.SelectPublic && publicRow_ >= 0)
            selected_ = publicRow_;
    }

    void AddPublicAddress(const TPublicAddressResult& found, bool selectPublic) {
        if (!found.Address) {
            Status((QStringLiteral("公開アドレスなし: ") + QString::fromStdString(found.Failure))
                       .toStdString());
            WriteWarningToStandardError("no public address: " + found.Failure);
            return;
        }
        entries_.push_back({*found.Address, TAddressOrigin{found.Source}});
        publicRow_ = Count() - 1;
        if (selectPublic || (selected_ < 0 && transfer_.AddressIndex == publicRow_))
            selected_ = publicRow_;
        const TEntry& entry = entries_.back();
        if (const std::string disagreement = DisagreementText(found); !disagreement.empty()) {
            Status(DisagreementLabel(found).toStdString());
            WriteWarningToStandardError("public addresses disagree: " + disagreement);
        } else if (selected_ == publicRow_) {
            Status(KindOf(entry));
        } else {
            Status((AddressLabel(entry.Address, entry.Origin) + QStringLiteral(": ") +
                    QString::fromStdString(entry.Address))
                       .toStdString());
        }
    }

    // An address that visitors cannot reach is refused when the settings say so, else
    // published with a warning on stderr.
    void RequireReachableAddress(const TAddressSettings& settings) const {
        const std::string address = Address();
        if (selected_ >= 0 && ReachableAddress(address))
            return;
        const TAddressOrigin origin =
            selected_ >= 0 ? entries_[Selected()].Origin : TAddressOrigin{};
        if (settings.RefuseUnreachable)
            throw Exception(
                UnreachableWarning(address, origin).toStdString() +
                QStringLiteral(": 公開しません (Address/RefuseUnreachable)").toStdString());
        WriteWarningToStandardError(UnreachableWarningText(address, origin));
    }

    struct TEntry {
        std::string Address;
        TAddressOrigin Origin;
    };

    int Count() const { return static_cast<int>(entries_.size()); }
    size_t Selected() const { return static_cast<size_t>(selected_); }
    std::string Address() const { return selected_ >= 0 ? entries_[Selected()].Address : "???"; }
    std::string KindOf(const TEntry& entry) const {
        return (ReachableAddress(entry.Address) ? AddressLabel(entry.Address, entry.Origin)
                                                : UnreachableWarning(entry.Address, entry.Origin))
            .toStdString();
    }

    void Status(const std::string& text) { result_.StatusTexts.push_back(text); }

    void Publish() {
        TPublisher publisher(ftp_, transfer_);
        publisher.OnStatus = [this](const std::string& text) { Status(text); };
        const std::string pagePath = ApplicationDirectory() + "ip.html";
        struct TPublishEnd {
            TUnattendedRun& run;
            const TPublisher& publisher;
            ~TPublishEnd() {
                run.published_ = publisher.Published();
                run.checkFailed_ = publisher.CheckFailed();
            }
        } publishEnd{*this, publisher};
        try {
            publisher.Publish(pagePath, [&] {
                const std::optional<std::string> source = document_.BytesToExpand(document_.Text);
                const TPageInput input{*source, document_.Encoding, Address(), QString()};
                GeneratePageFile(pagePath, input, pageLines_);
                return input.Address;
            });
        } catch (const EProtocolError& error) {
            // A refused log-in has its own exit status: retrying it helps nobody.
            loginRefused_ = !publisher.Published() && error.Code == 530;
            throw;
        } catch (const EPublishCheckError& error) {
            checkMessage_ = error.Message;
            throw;
        }
    }

    TPageRequest page_;
    const TUnattendedEnvironment& environment_;
    T_FTP ftp_{nullptr};
    TTransferSettings transfer_;
    TTemplateDocument document_;
    int tab_ = 0;
    std::vector<TEntry> entries_;
    int selected_ = -1;
    int publicRow_ = -1;
    TStringList pageLines_;
    bool published_ = false;
    bool checkFailed_ = false;
    std::string checkMessage_;
    bool loginRefused_ = false;
    TPublishResult result_;
};

} // namespace

TPublishResult PublishUnattended(TPageRequest page, const TUnattendedEnvironment& environment) {
    return TUnattendedRun(page, environment).Run();
}
