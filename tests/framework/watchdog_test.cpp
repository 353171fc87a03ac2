#include "framework/watchdog.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

class WatchdogTest : public QObject {
    Q_OBJECT
private slots:
    // The action runs on the watchdog's thread while the watched thread is still busy.
    void actsWhenTheLimitPasses() {
        std::atomic<bool> fired = false;
        const TWatchdog watchdog(10ms, [&] { fired = true; });
        for (int i = 0; i < 500 && !fired; ++i)
            std::this_thread::sleep_for(10ms);
        QVERIFY(fired);
    }

    // Destroyed in time, it never acts, and the destruction does not wait for the limit.
    void staysQuietWhenDestroyedFirst() {
        std::atomic<bool> fired = false;
        const auto start = std::chrono::steady_clock::now();
        {
            const TWatchdog watchdog(1h, [&] { fired = true; });
        }
        QVERIFY(!fired);
        QVERIFY(std::chrono::steady_clock::now() - start < 30s);
    }
};

ORVANE_TEST(WatchdogTest)
#include "watchdog_test.moc"
