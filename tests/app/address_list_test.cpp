/*
 * Tests the main window's address list through TMainFormFixture. The fixture fakes the host
 * lookup, the interface addresses and the public-address lookup, and collects the error messages.
 * Each test shows the form, then drives it with clicks and keystrokes in ListBox1, Edit2 and the
 * buttons. It checks the items, the selection, Edit2's text, AddressIndex and the index stored in
 * Orvane.INI, as well as the status panel and the generated ip.html. Lookups run asynchronously,
 * so their results are awaited with QTRY.
 */
#include "main_form_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <linux/if_addr.h>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Addresses = std::vector<std::string>;

// The item texts in list order, for comparison with the rows' QStringList.
QStringList Items(const TMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        items << form.ListBox1->item(i)->text();
    return items;
}

// Flags carries kernel address flags such as IFA_F_TEMPORARY; the interfaces row shows an address
// with that flag left out of the list.
TInterfaceAddress Interface(int index, std::string text, uint32_t flags = 0) {
    TInterfaceAddress entry;
    entry.InterfaceIndex = index;
    entry.InterfaceUp = true;
    entry.Carrier = true;
    entry.IPv6 = text.find(':') != std::string::npos;
    entry.Text = std::move(text);
    entry.Flags = flags;
    return entry;
}

// A lookup answer that found one address one way. Its list of answers holds just that one pair, so
// no disagreement is reported, and its failure text is empty. The way is UPnP unless told
// otherwise.
TPublicAddressResult PublicAddress(std::string address,
                                   TPublicAddressSource source = TPublicAddressSource::Upnp) {
    return {address, source, {}, {{source, address}}};
}

// The row of the first selected item, or -1 when nothing is selected.
int Selected(const TMainForm& form) {
    const QList<QListWidgetItem*> selected = form.ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : form.ListBox1->row(selected.first());
}

} // namespace

// Rows carry the stored index as an optional and whole lookup answers, so both types must be
// registered before addColumn.
Q_DECLARE_METATYPE(std::optional<int32_t>)
Q_DECLARE_METATYPE(TPublicAddressResult)

// The local address list: refresh, the user's selection and the index edit.
class AddressListTest : public QObject {
    Q_OBJECT

private slots:
    // The first show: refresh, then the stored index into Edit2 (applied when it changes).
    void startSelection_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int32_t>("storedIndex");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int32_t>("addressIndex");
        // written is the index found in the settings file after the show, or nothing when none was
        // written.
        QTest::addColumn<std::optional<int32_t>>("written");

        const QStringList three{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        // Index 0 writes nothing, because putting 0 into Edit2 does not change it and only a
        // change is applied.
        QTest::newRow("one address, index 0")
            << QStringList{"127.0.0.1"} << 0 << 0 << "0" << 0 << std::optional<int32_t>();
        // Any other index changes Edit2's text, so it is applied, stored and written, and it
        // selects its row when the list has one.
        QTest::newRow("index within the list")
            << three << 2 << 2 << "2" << 2 << std::optional<int32_t>(2);
        // An index beyond the list keeps its value and is written, but the first entry is shown
        // selected.
        QTest::newRow("index beyond the list")
            << QStringList{"127.0.0.1"} << 1 << 0 << "1" << 1 << std::optional<int32_t>(1);
        QTest::newRow("index far beyond")
            << three << 7 << 0 << "7" << 7 << std::optional<int32_t>(7);
        // Edit2 shows -3 as it was stored, while the index applied and written is 0.
        QTest::newRow("negative index")
            << three << -3 << 0 << "-3" << 0 << std::optional<int32_t>(0);
        // With no entries nothing can be selected, so -1; the index is still applied as in the
        // other rows.
        QTest::newRow("no addresses")
            << QStringList() << 0 << -1 << "0" << 0 << std::optional<int32_t>();
        QTest::newRow("no addresses, index 2")
            << QStringList() << 2 << -1 << "2" << 2 << std::optional<int32_t>(2);
        // Equal addresses are not merged, so index 1 selects the second of them.
        QTest::newRow("duplicates kept") << QStringList{"127.0.0.9", "127.0.0.9"} << 1 << 1 << "1"
                                         << 1 << std::optional<int32_t>(1);
    }

    void startSelection() {
        QFETCH(QStringList, addresses);
        QFETCH(int32_t, storedIndex);
        QFETCH(int, selected);
        QFETCH(QString, edit);
        QFETCH(int32_t, addressIndex);
        QFETCH(std::optional<int32_t>, written);

        TMainFormFixture f;
        Addresses list;
        for (const QString& address : addresses)
            list.push_back(address.toStdString());
        f.SetAddresses(list);
        TMainForm& form = f.Create();
        form.AddressIndex = storedIndex; // as the settings load leaves it
        form.ShowForm();

        QCOMPARE(Items(form), addresses);
        QCOMPARE(Selected(form), selected);
        QCOMPARE(form.Edit2->text(), edit);
        QCOMPARE(form.AddressIndex, addressIndex);
        // Compares what reached Orvane.INI, not just the form's field.
        QCOMPARE(f.StoredAddressIndex(), written);
    }

    void failedLookupsLeaveListEmpty_data() {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<bool>("lookupAnswers");
        QTest::addColumn<int>("count");
        // A host name of up to 48 characters is looked up; 49 or more leaves the list empty even
        // though the lookup would answer.
        QTest::newRow("host name of 48 characters") << QString(48, 'h') << true << 1;
        QTest::newRow("host name of 49 characters") << QString(49, 'h') << true << 0;
        QTest::newRow("host name of 200 characters") << QString(200, 'h') << true << 0;
        // The lookup finds no entry for the name, so the list stays empty.
        QTest::newRow("no host entry") << "orvane-test-host" << false << 0;
    }

    void failedLookupsLeaveListEmpty() {
        QFETCH(QString, hostName);
        QFETCH(bool, lookupAnswers);
        QFETCH(int, count);
        TMainFormFixture f;
        f.SetAddresses(lookupAnswers ? std::optional<Addresses>(Addresses{"127.0.0.1"})
                                     : std::nullopt,
                       hostName.toStdString());
        TMainForm& form = f.Start();
        QCOMPARE(form.ListBox1->count(), count);
        QVERIFY(f.Errors.size() <= 1); // only the missing open.html
    }

    void realHostLookupListsAddresses() {
        TMainFormFixture f;
        winsock::SetHostLookupOverride({});
        TMainForm& form = f.Start();
        QVERIFY(!Items(form).contains(QStringLiteral("255.255.255.255")));
        for (const QString& item : Items(form))
            QVERIFY2(QHostAddressLike(item), qPrintable(item));
    }

    // Typing into Edit2: the number rule, negatives as 0, stored, the selection rules; the
    // edit keeps what was typed.
    void typedIndex_data() {
        // Edit2 is read as a number after optional leading blanks. A trailing blank, letters or a
        // full-width digit give 0, and a dollar sign marks hexadecimal, so $2 is 2. An index
        // beyond the three entries, such as 12, keeps its value but selects row 0.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int32_t>("addressIndex");
        QTest::addColumn<int>("selected");
        QTest::newRow("letters") << "abc" << 0 << 0;
        QTest::newRow("negative") << "-5" << 0 << 0;
        QTest::newRow("leading blank") << " 2" << 2 << 2;
        QTest::newRow("trailing blank") << "2 " << 0 << 0;
        QTest::newRow("within the list") << "1" << 1 << 1;
        QTest::newRow("beyond the list") << "12" << 12 << 0;
        QTest::newRow("hexadecimal") << "$2" << 2 << 2;
        QTest::newRow("full-width digit") << QString::fromUtf8("２") << 0 << 0;
    }

    void typedIndex() {
        QFETCH(QString, typed);
        QFETCH(int32_t, addressIndex);
        QFETCH(int, selected);
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"});
        TMainForm& form = f.Start();
        form.Edit2->selectAll();
        for (const QChar c : typed) {
            // ASCII goes through key clicks so that each keystroke fires Edit2's change handler,
            // as typing would.
            if (c.unicode() < 0x80)
                QTest::keyClick(form.Edit2, c.toLatin1());
            else
                form.Edit2->insert(c); // QTest types ASCII only; an input method inserts
        }
        // The edit keeps the raw text even where the applied index differs from it.
        QCOMPARE(form.Edit2->text(), typed);
        QCOMPARE(form.AddressIndex, addressIndex);
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(addressIndex));
        QCOMPARE(Selected(form), selected);
    }

    // Typing 1 and then 2 stores 1 and then 12, so each change of the edit is written at once, not
    // when focus leaves the box.
    void everyKeystrokeStoresTheIndex() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        form.Edit2->selectAll();
        QTest::keyClick(form.Edit2, Qt::Key_1);
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));
        QTest::keyClick(form.Edit2, Qt::Key_2);
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(12));
    }

    void refreshLeavesNoSelectionBeyondList() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1"});
        TMainForm& form = f.Create();
        form.AddressIndex = 1;
        form.ShowForm();
        QCOMPARE(Selected(form), 0);
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(Selected(form), -1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("1"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(f.Read("ip.html")->contains("???"));
    }

    void userSelectionSetsIndex() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"});
        TMainForm& form = f.Start();
        QListWidget* list = form.ListBox1;

        // Clicks the middle of the second row, as a user would, which must update Edit2 and the
        // stored index.
        const QRect second = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(Selected(form), 1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("1"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));

        // A keyboard move in the list counts as the user's choice too.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(Selected(form), 2);
        QCOMPARE(form.Edit2->text(), QStringLiteral("2"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(2));
    }

    // Choosing the router's entry is remembered as the router's, not as a position: at the
    // next refresh whose lookup gets no answer nothing is selected (so nothing is published
    // with "???" or with another address in its place), and an answer selects it again.
    void theRoutersEntryIsRememberedAsTheRouters() {
        TMainFormFixture f;
        // Two interfaces plus the router's answer make three entries after the refresh, with the
        // router's at row 2.
        f.SetInterfaces({Interface(2, "192.168.1.5"), Interface(3, "10.0.0.2")});
        f.SetPublicAddress(PublicAddress("198.51.100.7", TPublicAddressSource::NatPmp));
        TMainForm& form = f.Start();
        QListWidget* list = form.ListBox1;
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QTRY_COMPARE(list->count(), 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center());
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(2));
        // The settings file holds the remembered identity beside the index, in its CRLF line form.
        QVERIFY2(f.Read("Orvane.INI")->contains("SetIpEntry=router\r\n"),
                 f.Read("Orvane.INI")->constData());

        f.SetInterfaces(
            {Interface(1, "172.17.0.1"), Interface(2, "192.168.1.5"), Interface(3, "10.0.0.2")});
        f.SetPublicAddress({std::nullopt, TPublicAddressSource::Upnp, "test: none", {}});
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // Waits for the failure status, which shows that the lookup's answer has landed.
        QTRY_COMPARE(form.Panel1->text(), QStringLiteral("公開アドレスなし: test: none"));
        QCOMPARE(Selected(form), -1); // not 10.0.0.2, now at position 2

        // With an answer again, the router's entry returns at row 3, after three local entries,
        // and is selected by its identity.
        f.SetPublicAddress(PublicAddress("198.51.100.8", TPublicAddressSource::NatPmp));
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QTRY_COMPARE(list->count(), 4);
        QCOMPARE(Selected(form), 3);
    }

    // A click below the entries chooses none of them: the selection and the stored index
    // stay as they were.
    void clickBelowTheEntriesKeepsTheChoice() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        TMainForm& form = f.Start();
        QListWidget* list = form.ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));
        const QRect last = list->visualItemRect(list->item(1));
        // The click needs room below the last row; without that room it would land on an entry.
        QVERIFY(last.bottom() + 4 < list->viewport()->height());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(last.center().x(), last.bottom() + 4));
        QCOMPARE(Selected(form), 1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("1"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));
    }

    // An index beyond the list shows the first entry selected; clicking that entry is still
    // the user's choice.
    void clickOnSelectedEntryTakesIt() {
        // Index 5 lies beyond two entries, so row 0 is shown selected without being chosen.
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        TMainForm& form = f.Create();
        form.AddressIndex = 5;
        form.ShowForm();
        QCOMPARE(Selected(form), 0);
        QListWidget* list = form.ListBox1;
        // Clicking the already selected row still runs the user's path: Edit2, AddressIndex and
        // the settings file all get 0.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
        QCOMPARE(form.AddressIndex, 0);
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(0));
    }

    // Selections made by the program (refresh, index edit) do not count as the user's.
    void programSelectionRunsNoClickHandler() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"});
        TMainForm& form = f.Create();
        form.AddressIndex = 2;
        form.ShowForm();
        form.Edit2->setText(QStringLiteral("x")); // stores 0, selects the first entry
        QCOMPARE(Selected(form), 0);
        QCOMPARE(form.Edit2->text(), QStringLiteral("x"));
        // Set directly, without the edit, so the refresh selects row 1 from AddressIndex. The
        // stored 0 and Edit2's x show that no click handler ran.
        form.AddressIndex = 1;
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(Selected(form), 1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("x"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(0));
    }

    void unwritableSettingsKeepSelection() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        // A directory named Orvane.INI makes every save of the settings fail.
        QVERIFY(QDir(f.Directory.path()).mkdir("Orvane.INI"));
        TMainForm& form = f.Start();
        // Drops the errors of the show, so that only the keystroke's error is compared.
        f.Errors.clear();
        form.Edit2->selectAll();
        QTest::keyClick(form.Edit2, Qt::Key_1);
        // Exactly one error, naming the settings file's path.
        QCOMPARE(f.Errors, std::vector<std::string>{f.Path("Orvane.INI") + " に書き込めません."});
        // The index is taken in memory, but the selection stays on row 0: a failed save does not
        // move it.
        QCOMPARE(form.AddressIndex, 1);
        QCOMPARE(Selected(form), 0);
    }

    // A click saves the settings file twice, the remembered entry and the index, once each,
    // whether the index box's text changes or stays (its change handler must not save the
    // index a second time).
    void aClickSavesTheIndexOnce() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        TMainForm& form = f.Start();
        QListWidget* list = form.ListBox1;
        // Counts saves with inotify on the settings directory; non-blocking, so that reading stops
        // when no event is queued.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // Each save renames a new file over Orvane.INI; the temporary file's IN_MOVED_FROM
        // keeps the kernel from merging two saves' IN_MOVED_TO into one event.
        QVERIFY(::inotify_add_watch(watch, f.Directory.path().toLocal8Bit().constData(),
                                    IN_MOVED_FROM | IN_MOVED_TO) >= 0);
        // Drains the queued events and counts those moved to Orvane.INI. Each event is a header
        // followed by len bytes of name, so the walk advances by both.
        const auto replacements = [watch] {
            int count = 0;
            // Aligned so that each header can be read in place in the buffer.
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                        std::string_view(event->name) == "Orvane.INI")
                        ++count;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            return count;
        };
        (void)replacements();
        // Row 1 twice: the first click changes Edit2 from 0 to 1, the second leaves it as it is.
        // Each click must replace the file exactly twice.
        for (const int row : {1, 1}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
            QCOMPARE(Selected(form), row);
            QCOMPARE(form.Edit2->text(), QString::number(row));
            QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(row));
            QCOMPARE(replacements(), 2);
        }
        ::close(watch);
    }

    // The interfaces come first; the host name lookup (here 127.0.1.1, as on Debian) is
    // only the fallback when they give nothing.
    void interfacesBeforeTheHostName_data() {
        QTest::addColumn<std::vector<TInterfaceAddress>>("interfaces");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("interfaces")
            << std::vector{Interface(1, "127.0.0.1"), Interface(2, "192.168.1.5"),
                           Interface(2, "2001:db8::10"),
                           Interface(2, "2001:db8::99", IFA_F_TEMPORARY)}
            << QStringList{"192.168.1.5", "2001:db8::10"};
        QTest::newRow("loopback interface only")
            << std::vector{Interface(1, "127.0.0.1")} << QStringList{"127.0.0.1"};
        QTest::newRow("no interfaces: host name")
            << std::vector<TInterfaceAddress>{} << QStringList{"127.0.1.1"};
    }

    void interfacesBeforeTheHostName() {
        QFETCH(std::vector<TInterfaceAddress>, interfaces);
        QFETCH(QStringList, items);
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.1.1"});
        f.SetInterfaces(interfaces);
        TMainForm& form = f.Start();
        QCOMPARE(Items(form), items);
        // Lookups records each public-address query, so an empty list means the show asked none.
        QVERIFY(f.Lookups.empty()); // the first show asks no router unless told to
    }

    // Each entry's kind shows as its tooltip and, on selection, in the status line, with a
    // warning for addresses that visitors cannot reach; the entry's text stays bare.
    void labelsAndWarnings_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("warns");
        // warns is false only for the two global kinds; every other kind is one that visitors
        // cannot reach.
        QTest::newRow("public") << "192.0.2.10"
                                << "グローバル IPv4 アドレス" << false;
        QTest::newRow("private") << "192.168.1.5"
                                 << "プライベート アドレス (RFC 1918)" << true;
        QTest::newRow("shared") << "100.64.1.2"
                                << "共有アドレス (CGNAT, 100.64.0.0/10)" << true;
        QTest::newRow("link-local") << "169.254.3.4"
                                    << "リンクローカル アドレス" << true;
        QTest::newRow("loopback") << "127.0.0.1"
                                  << "ループバック アドレス" << true;
        QTest::newRow("IPv6 global") << "2001:db8::10"
                                     << "IPv6 グローバル アドレス" << false;
        QTest::newRow("IPv6 unique-local") << "fd00::5"
                                           << "IPv6 ユニークローカル アドレス" << true;
    }

    void labelsAndWarnings() {
        QFETCH(QString, address);
        QFETCH(QString, label);
        QFETCH(bool, warns);
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, address.toStdString())});
        TMainForm& form = f.Start();
        QCOMPARE(Items(form), QStringList{address});
        // The kind goes into the tooltip while the item text stays the bare address.
        QCOMPARE(form.ListBox1->item(0)->toolTip(), label);
        QListWidget* list = form.ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        const QString status = form.Panel1->text();
        QVERIFY2(status.contains(label), qPrintable(status));
        // A warned status begins with the warning prefix followed by the address; otherwise it
        // shows only the kind.
        QCOMPARE(status.startsWith(QStringLiteral("警告: ") + address), warns);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(f.Read("ip.html")->contains(address.toLatin1())); // %I gives the bare address
    }

    // "更新" asks for the public address and appends it; the index reaches it as any entry.
    void refreshAppendsThePublicAddress() {
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5"), Interface(2, "2001:db8::10")});
        f.SetPublicAddress(PublicAddress("198.51.100.7"));
        // IgdUrl from [Address] must reach the query as IgdDescriptionUrl.
        f.Write("Orvane.INI", "[Address]\r\nIgdUrl=http://127.0.0.1:9/d.xml\r\n");
        TMainForm& form = f.Create();
        form.AddressIndex = 2; // as the settings load leaves it
        form.ShowForm();
        QCOMPARE(Selected(form), 0); // the index lies beyond the two local entries
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // One lookup per refresh, asking the router, with no STUN server since none is configured.
        QCOMPARE(f.Lookups.size(), size_t{1});
        QCOMPARE(f.Lookups[0].IgdDescriptionUrl, std::string("http://127.0.0.1:9/d.xml"));
        QVERIFY(f.Lookups[0].AskRouter && f.Lookups[0].StunServer.empty());
        // QTRY, because the answer lands after the click has returned.
        QTRY_COMPARE(Items(form), (QStringList{"192.168.1.5", "2001:db8::10", "198.51.100.7"}));
        QCOMPARE(form.ListBox1->item(2)->toolTip(),
                 QStringLiteral("ルーターの公開アドレス (UPnP)"));
        // Index 2 now reaches the appended public entry, so that entry is selected.
        QCOMPARE(Selected(form), 2);
        QCOMPARE(form.Panel1->text(), QStringLiteral("ルーターの公開アドレス (UPnP)"));
    }

    // SelectPublic: the first show asks too, and the selection follows the public address
    // whatever the index says; the index and its edit stay as they were.
    void selectionFollowsThePublicAddress_data() {
        QTest::addColumn<TPublicAddressResult>("answer");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("status");
        // Row 2 is the public entry after the two local ones. A shared-address answer is still
        // selected but warns. Disagreeing answers list each way and use the chosen one. With no
        // answer the selection falls back to row 0 from the index.
        QTest::newRow("found by NAT-PMP")
            << PublicAddress("198.51.100.8", TPublicAddressSource::NatPmp) << 2
            << "ルーターの公開アドレス (NAT-PMP)";
        QTest::newRow("router behind another NAT")
            << PublicAddress("100.64.9.9") << 2
            << "警告: 100.64.9.9 には外部から届きません (ルーターの公開アドレス (UPnP), "
               "共有アドレス (CGNAT, 100.64.0.0/10))";
        QTest::newRow("STUN") << PublicAddress("198.51.100.9", TPublicAddressSource::Stun) << 2
                              << "STUN で調べた公開アドレス";
        // Adds a second way with another address, so the result disagrees with itself.
        TPublicAddressResult disagreeing =
            PublicAddress("198.51.100.9", TPublicAddressSource::Stun);
        disagreeing.Answers.push_back({TPublicAddressSource::NatPmp, "203.0.113.7"});
        QTest::newRow("ways disagree")
            << disagreeing << 2
            << "公開アドレスが食い違います (STUN: 198.51.100.9, NAT-PMP: 203.0.113.7): "
               "198.51.100.9 (STUN) を使います";
        QTest::newRow("no answer")
            << TPublicAddressResult{std::nullopt, {}, "no answer within 2 s", {}} << 0
            << "公開アドレスなし: no answer within 2 s";
    }

    void selectionFollowsThePublicAddress() {
        QFETCH(TPublicAddressResult, answer);
        QFETCH(int, selected);
        QFETCH(QString, status);
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5"), Interface(3, "10.0.0.2")});
        f.SetPublicAddress(answer);
        // SelectPublic makes the show ask at once, and StunServer must reach the query as it is.
        f.Write("Orvane.INI", "[Address]\r\nSelectPublic=1\r\n"
                              "StunServer=127.0.0.1:3478\r\n");
        TMainForm& form = f.Start();
        QCOMPARE(f.Lookups.size(), size_t{1});
        QCOMPARE(f.Lookups[0].StunServer, std::string("127.0.0.1:3478"));
        QTRY_COMPARE(form.Panel1->text(), status);
        QCOMPARE(Selected(form), selected);
        // SelectPublic moves only the selection; Edit2 and AddressIndex stay at 0.
        QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
        QCOMPARE(form.AddressIndex, 0);
    }

    void discoveryTurnedOff() {
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5")});
        f.SetPublicAddress(PublicAddress("198.51.100.7"));
        // PublicAddress=0 stops every lookup, even with SelectPublic=1 and a press of the refresh
        // button.
        f.Write("Orvane.INI", "[Address]\r\nPublicAddress=0\r\nSelectPublic=1\r\n");
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QVERIFY(f.Lookups.empty());
        QCOMPARE(Items(form), QStringList{"192.168.1.5"});
    }

    // The lookup runs beside the window: "更新" returns with the local entries listed and the
    // status saying what is pending; the answer lands when it comes.
    void refreshDoesNotWaitForTheRouter() {
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5")});
        TMainForm& form = f.Start();
        QPromise<TPublicAddressResult> router;
        // A promise the test fulfils by hand, so the state before the answer can be seen.
        form.Session.LookUpPublicAddress = [&router](TPublicAddressQuery) {
            return router.future();
        };
        router.start();
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(Items(form), QStringList{"192.168.1.5"});
        QCOMPARE(form.Panel1->text(), QStringLiteral("公開アドレスを問い合わせ中.."));
        // A short wait shows that nothing lands while the promise is still open.
        QTest::qWait(20);
        QCOMPARE(form.ListBox1->count(), 1);
        router.addResult(PublicAddress("198.51.100.7", TPublicAddressSource::NatPmp));
        router.finish();
        QTRY_COMPARE(form.ListBox1->count(), 2);
        QCOMPARE(Selected(form), 0); // the user's choice stays
        QCOMPARE(form.Panel1->text(),
                 QStringLiteral("ルーターの公開アドレス (NAT-PMP): 198.51.100.7"));
    }

    // An answer to an older refresh does not land in the list of a newer one.
    void staleAnswerDropped() {
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5")});
        f.SetPublicAddress(PublicAddress("198.51.100.7"));
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // Two refreshes in a row: both answers arrive, but only the newer refresh's may add an
        // entry.
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QTRY_COMPARE(form.ListBox1->count(), 2);
        // Gives the older answer time to arrive; it must not add a second public entry.
        QTest::qWait(50);
        QCOMPARE(Items(form), (QStringList{"192.168.1.5", "198.51.100.7"}));
    }

    // An unattended run that would publish an unreachable address refuses when told to.
    void unattendedRunRefusesUnreachable() {
        TMainFormFixture f;
        f.SetInterfaces({Interface(2, "192.168.1.5")});
        // RefuseUnreachable=1 with only a private address listed: the run must stop before any
        // page is made.
        f.Write("Orvane.INI", "[FTP]\r\nHostName=127.0.0.1\r\nPort=9\r\n"
                              "[Address]\r\nRefuseUnreachable=1\r\n");
        TMainForm& form = f.Create();
        f.Errors.clear(); // the missing open.html
        // The argument o makes ShowForm perform the unattended run.
        form.Arguments = QStringList{"o"};
        QVERIFY(form.ShowForm()); // the window stays: the run failed
        QCOMPARE(f.Errors.size(), size_t{1});
        QVERIFY2(QString::fromStdString(f.Errors[0]).startsWith("警告: 192.168.1.5"),
                 f.Errors[0].c_str());
        // Exit status 1 reports the refused run.
        QCOMPARE(form.ExitStatus(), 1);
        QVERIFY(!f.Read("ip.html")); // no page generated, nothing sent
    }

private:
    static bool QHostAddressLike(const QString& text) {
        const QStringList parts = text.split('.');
        if (parts.size() != 4)
            return false;
        for (const QString& part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || value < 0 || value > 255 || QString::number(value) != part)
                return false;
        }
        return true;
    }
};

// Registers the test class through support/test_registry.h.
ORVANE_TEST(AddressListTest)
#include "address_list_test.moc"
