/*
 * Sets up a main window isolated from the real machine for tests. The constructor points
 * ORVANE_DIR at the temporary directory, collects error-box texts into Errors and installs a fake
 * host lookup. Create builds the window and routes its desktop-open, interface and public-address
 * hooks to the fixture's fields, so those fields must be set before the window asks.
 * StartPublishing writes the settings and both templates before creating the window.
 */
#include "main_form_fixture.h"

#include "framework/application.h"
#include "framework/file_io.h"
#include "net/sockets.h"
#include "settings/ini_file.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTabBar>
#include <QTest>

TMainFormFixture::TMainFormFixture() {
    // Set before any window exists, so every window created later uses the temporary directory.
    qputenv("ORVANE_DIR", Directory.path().toLocal8Bit());
    SetErrorBoxHook(
        [this](const std::string&, const std::string& text) { Errors.push_back(text); });
    // Default: the host name lookup gives one address, 127.0.0.1.
    SetAddresses(std::vector<std::string>{"127.0.0.1"});
}

TMainFormFixture::~TMainFormFixture() {
    // The window goes first, while the error hook still records into Errors and the lookup
    // override still answers.
    Form.reset();
    SetErrorBoxHook(nullptr);
    winsock::SetHostLookupOverride({});
    qunsetenv("ORVANE_DIR");
}

void TMainFormFixture::SetAddresses(std::optional<std::vector<std::string>> addresses,
                                    std::string hostName) {
    winsock::THostLookupOverride lookup;
    lookup.HostName = [hostName] { return std::optional<std::string>(hostName); };
    // The list is captured by value, so a later change takes effect only through another
    // SetAddresses call; nullopt makes the lookup fail, otherwise each text becomes a value
    // through inet_addr, in the given order.
    lookup.Lookup = [addresses](const std::string&) -> std::optional<std::vector<uint32_t>> {
        if (!addresses)
            return std::nullopt;
        std::vector<uint32_t> values;
        for (const std::string& address : *addresses)
            values.push_back(winsock::inet_addr(address.c_str()));
        return values;
    };
    winsock::SetHostLookupOverride(std::move(lookup));
}

void TMainFormFixture::SetInterfaces(std::vector<TInterfaceAddress> interfaces) {
    interfaces_ = std::move(interfaces);
}

void TMainFormFixture::SetPublicAddress(std::optional<TPublicAddressResult> result) {
    publicAddress_ = std::move(result);
}

TMainForm& TMainFormFixture::StartPublishing(const TPublishTarget& target,
                                             std::vector<std::string> addresses,
                                             const QByteArray& openTemplate,
                                             const QByteArray& closeTemplate,
                                             const QStringList& arguments) {
    SetAddresses(std::move(addresses));
    // Written before Create so that the window reads this settings file and these templates when
    // it is created.
    Write("Orvane.INI", "[FTP]\r\nHostName=127.0.0.1\r\n");
    Write("open.html", openTemplate);
    Write("close.html", closeTemplate);
    TMainForm& form = Create();
    // The FTP fields are set after creation and before ShowForm, so the shown window starts with
    // them.
    form.Ftp.Hostname = "127.0.0.1";
    form.Ftp.Port = target.Port;
    form.Ftp.Username = target.Username;
    form.Ftp.Password = target.Password;
    form.RemoteDirectory = "upload";
    form.RemoteFileName = target.RemoteFile;
    form.Arguments = arguments;
    form.ShowForm();
    return form;
}

TMainForm& TMainFormFixture::Create() {
    Form = std::make_unique<TMainForm>();
    Form->OpenDocument = [this](const QUrl& url) {
        Opened.push_back(url);
        return BrowserFound;
    };
    Form->Session.ListInterfaces = [this] { return std::optional(interfaces_); };
    // Every query is recorded. The returned future is already finished, with publicAddress_ as its
    // one result, or with no result when publicAddress_ is nullopt.
    Form->Session.LookUpPublicAddress = [this](TPublicAddressQuery query) {
        Lookups.push_back(std::move(query));
        QPromise<TPublicAddressResult> promise;
        promise.start();
        if (publicAddress_)
            promise.addResult(*publicAddress_);
        promise.finish();
        return promise.future();
    };
    return *Form;
}

TMainForm& TMainFormFixture::Start() {
    Create();
    Form->ShowForm();
    return *Form;
}

std::string TMainFormFixture::Path(const std::string& name) const {
    return Directory.filePath(QString::fromStdString(name)).toStdString();
}

void TMainFormFixture::Write(const std::string& name, const QByteArray& bytes) const {
    WriteFileAtomically(Path(name), std::string_view(bytes.constData(), bytes.size()));
}

std::optional<QByteArray> TMainFormFixture::Read(const std::string& name) const {
    QFile file(QString::fromStdString(Path(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringList TMainFormFixture::Entries() const {
    // Hidden entries are listed too, so files whose names start with a dot are counted; "." and
    // ".." are not.
    return QDir(Directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::optional<int32_t> TMainFormFixture::StoredAddressIndex() const {
    const TIniFile ini(Path("Orvane.INI"));
    if (!ini.ValueExists("Def", "SetIpNo"))
        return std::nullopt;
    // The -1 default applies only if the existing value cannot be read as an integer.
    return ini.ReadInteger("Def", "SetIpNo", -1);
}

void TMainFormFixture::ClickTab(int index) {
    QTabBar* tabs = Form->TabControl1;
    // The click goes to the centre of the tab's rectangle, so the tab bar handles it as it would a
    // real click.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}
