/*
 * Checks TNotifyWindow, which queues posted messages and passes them to its callback only when
 * ProcessMessages runs, on the thread that owns the window. The tests cover delivery order and
 * message fields, posting from a second thread, and a window destroyed before the loop runs.
 */
#include "framework/application.h"
#include "framework/notify_window.h"
#include "support/test_registry.h"

#include <QObject>
#include <QThread>
#include <atomic>

class NotifyWindowTest : public QObject {
    Q_OBJECT
private slots:
    void postedMessagesArriveInOrderWhenMessagesAreProcessed() {
        std::vector<TMessage> received;
        TNotifyWindow window([&](TMessage& m) { received.push_back(m); });
        window.PostMessage(WM_USER + 0x100, 7, 1);
        window.PostMessage(WM_USER + 0x101, 8, 0x00020002);
        QVERIFY(received.empty()); // nothing is delivered until the loop runs
        ProcessMessages();
        QCOMPARE(received.size(), size_t(2));
        QCOMPARE(received[0].Msg, WM_USER + 0x100);
        QCOMPARE(received[0].WParam, 7u);
        // 0x00020002 holds 2 in both its low and its high 16 bits, so LParam comes through whole.
        QCOMPARE(received[1].LParam & 0xFFFF, 2u);
        QCOMPARE(received[1].LParam >> 16, 2u);
    }

    void messagesPostedFromAnotherThreadRunOnTheOwningThread() {
        std::atomic<Qt::HANDLE> handledOn{nullptr};
        int count = 0;
        TNotifyWindow window([&](TMessage&) {
            handledOn = QThread::currentThreadId();
            ++count;
        });
        QThread* poster = QThread::create([&] { window.PostMessage(WM_USER, 0, 0); });
        poster->start();
        QVERIFY(poster->wait(5000));
        delete poster;
        ProcessMessages();
        QCOMPARE(count, 1);
        // The callback stores its thread id, so a match with this thread's id shows that the
        // message posted from the other thread ran where ProcessMessages was called.
        QCOMPARE(handledOn.load(), QThread::currentThreadId());
    }

    void queuedMessagesDieWithTheWindow() {
        int count = 0;
        {
            TNotifyWindow window([&](TMessage&) { ++count; });
            window.PostMessage(WM_USER, 0, 0);
        }
        ProcessMessages();
        // The window was destroyed with its message still queued, so the loop has nothing to
        // deliver.
        QCOMPARE(count, 0);
    }
};

ORVANE_TEST(NotifyWindowTest)
#include "notify_window_test.moc"
