#include "main_form_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using Addresses = std::vector<std::string>;

QStringList Items(const TMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        items << form.ListBox1->item(i)->text();
    return items;
}

int Selected(const TMainForm& form) {
    const QList<QListWidgetItem*> selected = form.ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : form.ListBox1->row(selected.first());
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int32_t>)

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
        QTest::addColumn<std::optional<int32_t>>("written");

        const QStringList three{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        QTest::newRow("one address, index 0")
            << QStringList{"127.0.0.1"} << 0 << 0 << "0" << 0 << std::optional<int32_t>();
        QTest::newRow("index within the list")
            << three << 2 << 2 << "2" << 2 << std::optional<int32_t>(2);
        QTest::newRow("index beyond the list")
            << QStringList{"127.0.0.1"} << 1 << 0 << "1" << 1 << std::optional<int32_t>(1);
        QTest::newRow("index far beyond")
            << three << 7 << 0 << "7" << 7 << std::optional<int32_t>(7);
        QTest::newRow("negative index")
            << three << -3 << 0 << "-3" << 0 << std::optional<int32_t>(0);
        QTest::newRow("no addresses")
            << QStringList() << 0 << -1 << "0" << 0 << std::optional<int32_t>();
        QTest::newRow("no addresses, index 2")
            << QStringList() << 2 << -1 << "2" << 2 << std::optional<int32_t>(2);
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
        QCOMPARE(f.StoredAddressIndex(), written);
    }

    void failedLookupsLeaveListEmpty_data() {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<bool>("lookupAnswers");
        QTest::addColumn<int>("count");
        QTest::newRow("host name of 48 characters") << QString(48, 'h') << true << 1;
        QTest::newRow("host name of 49 characters") << QString(49, 'h') << true << 0;
        QTest::newRow("host name of 200 characters") << QString(200, 'h') << true << 0;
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
            if (c.unicode() < 0x80)
                QTest::keyClick(form.Edit2, c.toLatin1());
            else
                form.Edit2->insert(c); // QTest types ASCII only; an input method inserts
        }
        QCOMPARE(form.Edit2->text(), typed);
        QCOMPARE(form.AddressIndex, addressIndex);
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(addressIndex));
        QCOMPARE(Selected(form), selected);
    }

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

        const QRect second = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(Selected(form), 1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("1"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(Selected(form), 2);
        QCOMPARE(form.Edit2->text(), QStringLiteral("2"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(2));
    }

    // An index beyond the list shows the first entry selected; clicking that entry is still
    // the user's choice.
    void clickOnSelectedEntryTakesIt() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        TMainForm& form = f.Create();
        form.AddressIndex = 5;
        form.ShowForm();
        QCOMPARE(Selected(form), 0);
        QListWidget* list = form.ListBox1;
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
        form.AddressIndex = 1;
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(Selected(form), 1);
        QCOMPARE(form.Edit2->text(), QStringLiteral("x"));
        QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(0));
    }

    void unwritableSettingsKeepSelection() {
        TMainFormFixture f;
        f.SetAddresses(Addresses{"127.0.0.1", "127.0.0.2"});
        QVERIFY(QDir(f.Directory.path()).mkdir("Orvane.INI"));
        TMainForm& form = f.Start();
        f.Errors.clear();
        form.Edit2->selectAll();
        QTest::keyClick(form.Edit2, Qt::Key_1);
        QCOMPARE(f.Errors, std::vector<std::string>{f.Path("Orvane.INI") + " に書き込めません."});
        QCOMPARE(form.AddressIndex, 1);
        QCOMPARE(Selected(form), 0);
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

ORVANE_TEST(AddressListTest)
#include "address_list_test.moc"
