#include "net/sockets.h"
#include "support/test_registry.h"

#include <QObject>

// This executable calls nothing from ip_misc: the sockets library must be started all the
// same, by ip_misc's module start-up, which the net library's link interface keeps in.
class ModuleStartTest : public QObject {
    Q_OBJECT
private slots:
    void socketsWorkWithoutCallingIpMisc() {
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        QVERIFY2(s != winsock::INVALID_SOCKET, "the sockets library was not started");
        winsock::closesocket(s);
    }
};

ORVANE_TEST(ModuleStartTest)
#include "module_start_test.moc"
