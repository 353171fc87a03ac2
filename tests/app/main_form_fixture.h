#pragma once

#include "app/window/Main.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A main window in a fresh application directory (ORVANE_DIR), with a fake answer for the
// machine's name and addresses, a recorder for the error box and one for the documents it
// asks the desktop to open. One fixture per test function.
class TMainFormFixture {
public:
    TMainFormFixture();
    ~TMainFormFixture();

    TMainFormFixture(const TMainFormFixture&) = delete;
    TMainFormFixture& operator=(const TMainFormFixture&) = delete;

    // The machine's addresses as the host name lookup gives them; nullopt: the lookup fails.
    void SetAddresses(std::optional<std::vector<std::string>> addresses,
                      std::string hostName = "orvane-test-host");

    // The machine's interfaces; until set, they give nothing and the host name lookup
    // above decides.
    void SetInterfaces(std::vector<TInterfaceAddress> interfaces);
    // What the public-address lookup answers; until set, it finds nothing. Nothing: the
    // lookup finishes without an answer. No test asks a real router from here.
    void SetPublicAddress(std::optional<TPublicAddressResult> result);
    void SetPublicAddress(TPublicAddressResult result) {
        SetPublicAddress(std::optional(std::move(result)));
    }
    // The queries the window asked, in order.
    std::vector<TPublicAddressQuery> Lookups;

    // Creates the window (FormCreate runs); Start also shows it (FormShow runs).
    TMainForm& Create();
    TMainForm& Start();

    // Where a window's publish goes: an FTP server on 127.0.0.1.
    struct TPublishTarget {
        uint16_t Port = 0;
        std::string Username;
        std::string Password;
        std::string RemoteFile = "page.html"; // in the remote folder "upload"
    };
    // A window set up to publish: the machine's addresses, a settings file that names
    // 127.0.0.1 (so that a publish may start), the two templates, the component pointed at
    // the target, the arguments; then shown.
    TMainForm& StartPublishing(const TPublishTarget& target, std::vector<std::string> addresses,
                               const QByteArray& openTemplate = "<p>%I</p>\r\n",
                               const QByteArray& closeTemplate = "<p>closed</p>\r\n",
                               const QStringList& arguments = {});

    std::string Path(const std::string& name) const;
    void Write(const std::string& name, const QByteArray& bytes) const;
    // The file's bytes; nullopt when it does not exist.
    std::optional<QByteArray> Read(const std::string& name) const;
    // The names of the files and folders in the application directory.
    QStringList Entries() const;
    // Def/SetIpNo of Orvane.INI; nullopt when the key is not there.
    std::optional<int32_t> StoredAddressIndex() const;

    // Clicks a tab of TabControl1 the way a user does.
    void ClickTab(int index);

    QTemporaryDir Directory;
    std::vector<std::string> Errors; // texts of the error boxes shown, in order
    std::vector<QUrl> Opened;        // documents handed to the desktop
    bool BrowserFound = true;        // whether the desktop takes them
    std::unique_ptr<TMainForm> Form;

private:
    std::vector<TInterfaceAddress> interfaces_;
    std::optional<TPublicAddressResult> publicAddress_ =
        TPublicAddressResult{std::nullopt, TPublicAddressSource::Upnp, "test: none", {}};
};
