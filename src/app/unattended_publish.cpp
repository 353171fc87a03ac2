#include "app/unattended_publish.h"

#include "app/builtin_template.h"
#include "app/local_addresses.h"
#include "app/page_file.h"
#include "app/publisher.h"
#include "app/template_document.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/file_io.h"
#include "framework/string_list.h"
#include "net/ftp.h"
#include "settings/settings.h"

#include <algorithm>

namespace {

// The run's state: what the window holds in its controls, without the controls.
class TUnattendedRun {
public:
    TUnattendedRun(command_line::TPageRequest page, const TDialogueTrace& trace) : page_(page) {
        TPublisher::PrepareComponent(ftp_);
        if (trace) {
            ftp_.OnTrace = [trace](const std::string& s, TTraceLevel level) {
                if (level < ttrace_socket)
                    trace(s);
            };
        }
        document_.Bytes = std::string(BuiltinTemplate());
        document_.Text = QString::fromUtf8(document_.Bytes.data(),
                                           static_cast<qsizetype>(document_.Bytes.size()));
    }

    TPublishResult Run() {
        // The window's creation: its directory and the open page's template.
        SetApplicationDirectory(ProgramDirectory());
        Step([this] { LoadTemplate(0); });
        // The settings dialog's creation.
        Step([this] { LoadSettings(ftp_, transfer_); });
        // The first show: the address, then the page.
        ChooseAddress();
        bool closed = false;
        Step([&] {
            if (page_ == command_line::TPageRequest::ClosePage) {
                SaveTemplate();
                LoadTemplate(1);
            }
            Publish();
            // The window's close writes its template back; a failure keeps the window.
            closed = Step([this] { SaveTemplate(); });
        });
        result_.ExitStatus = closed && published_ ? 0 : 1;
        return std::move(result_);
    }

private:
    // Runs one handler as the window's event boundaries do: an error is shown and recorded.
    bool Step(const std::function<void()>& handler) {
        return RunHandler(handler,
                          [this](const std::string& text) { result_.Messages.push_back(text); });
    }

    void LoadTemplate(int tab) {
        tab_ = tab;
        TLoadedTemplate loaded = LoadTemplateFile(ApplicationDirectory() + TemplateFileName(tab));
        document_ = TTemplateDocument{loaded.Encoding, std::move(loaded.Bytes), loaded.Text};
    }

    void SaveTemplate() {
        WriteFileAtomically(ApplicationDirectory() + TemplateFileName(tab_), document_.Bytes);
    }

    // As the window's address list and index box: the list selects Def/SetIpNo when it is
    // in range; a non-zero index goes through the index box, which stores it (made
    // non-negative) and selects it, or the first address when it is out of range.
    void ChooseAddress() {
        const std::vector<std::string> addresses = LocalAddresses();
        const int count = static_cast<int>(addresses.size());
        int selected = transfer_.AddressIndex >= 0 && transfer_.AddressIndex < count
                           ? transfer_.AddressIndex
                           : -1;
        if (transfer_.AddressIndex != 0) {
            Step([&] {
                transfer_.AddressIndex = std::max(0, transfer_.AddressIndex);
                SaveAddressIndex(transfer_.AddressIndex);
                selected = transfer_.AddressIndex < count ? transfer_.AddressIndex
                           : count > 0                    ? 0
                                                          : -1;
            });
        }
        address_ = selected >= 0 ? addresses[static_cast<size_t>(selected)] : "???";
    }

    void Publish() {
        TPublisher publisher(ftp_, transfer_);
        publisher.OnStatus = [this](const std::string& text) {
            result_.StatusTexts.push_back(text);
        };
        const std::string pagePath = ApplicationDirectory() + "ip.html";
        publisher.Publish(pagePath, [&] {
            const std::optional<std::string> source = document_.BytesToExpand(document_.Text);
            const TPageInput input{*source, document_.Encoding, address_, QString()};
            GeneratePageFile(pagePath, input, pageLines_);
        });
        published_ = true;
    }

    command_line::TPageRequest page_;
    T_FTP ftp_{nullptr};
    TTransferSettings transfer_;
    TTemplateDocument document_;
    int tab_ = 0;
    std::string address_;
    TStringList pageLines_;
    bool published_ = false;
    TPublishResult result_;
};

} // namespace

TPublishResult PublishUnattended(command_line::TPageRequest page, const TDialogueTrace& trace) {
    return TUnattendedRun(page, trace).Run();
}
