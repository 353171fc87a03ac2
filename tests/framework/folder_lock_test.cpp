// The folder lock: one holder at a time, a bounded wait, and a lock of an ended process
// taken over at once.
#include "framework/folder_lock.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace std::chrono_literals;

class FolderLockTest : public QObject {
    Q_OBJECT
private slots:
    void oneHolderAtATime() {
        QTemporaryDir folder;
        const std::string path = folder.filePath("x.lock").toStdString();
        std::optional<TFolderLock> first = TFolderLock::Take(path, 0ms);
        QVERIFY(first && first->Held());
        QCOMPARE(QFileInfo(folder.filePath("x.lock")).permissions() & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
        QVERIFY(!TFolderLock::Take(path, 0ms)); // another open, even in this process
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!TFolderLock::Take(path, 200ms));
        QVERIFY(waited.elapsed() >= 200);
        first.reset();
        QVERIFY(TFolderLock::Take(path, 0ms));
    }

    // A holder that lets go during the wait hands the lock over.
    void aWaitEndsWhenTheHolderLetsGo() {
        QTemporaryDir folder;
        const std::string path = folder.filePath("x.lock").toStdString();
        std::optional<TFolderLock> holder = TFolderLock::Take(path, 0ms);
        QVERIFY(holder);
        std::thread release([&holder] {
            std::this_thread::sleep_for(150ms);
            holder.reset();
        });
        const std::optional<TFolderLock> waiter = TFolderLock::Take(path, 5000ms);
        release.join();
        QVERIFY(waiter && waiter->Held());
    }

    // A process that held the lock and was killed leaves nothing in the way.
    void theLockOfAKilledProcessIsTakenOver() {
        QTemporaryDir folder;
        const QString path = folder.filePath("x.lock");
        QProcess holder;
        // One process that takes the lock and sleeps (flock(1) would hand it to its child).
        holder.start("python3", {"-c",
                                 "import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'w')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "time.sleep(30)\n",
                                 path});
        QVERIFY(holder.waitForStarted(5000));
        bool held = false;
        for (int i = 0; i < 100 && !held; ++i) { // until it has it, at most 5 s
            held = !TFolderLock::Take(path.toStdString(), 0ms);
            if (!held)
                std::this_thread::sleep_for(50ms);
        }
        QVERIFY(held);
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(TFolderLock::Take(path.toStdString(), 0ms));
    }

    // Where no lock file can be made, the lock holds nothing rather than refusing.
    void aFolderWithoutALockFileHoldsNothing() {
        QTemporaryDir folder;
        const std::optional<TFolderLock> lock =
            TFolderLock::Take(folder.filePath("missing/x.lock").toStdString(), 0ms);
        QVERIFY(lock);
        QVERIFY(!lock->Held());
    }
};

ORVANE_TEST(FolderLockTest)
#include "folder_lock_test.moc"
