#include "framework/application_dir.h"
#include "framework/helper_module.h"
#include "support/qtest_std_string.h"
#include "support/test_registry.h"

#include <QFile>
#include <QObject>
#include <QTest>
#include <unistd.h>

// The helper module loader with a module of the test's own in the test program's folder.
class HelperModuleTest : public QObject {
    Q_OBJECT

private slots:
    // The module is loaded on the first call that names it; later calls reuse it, even when
    // its file has gone since, and a missing entry is named with the module's path.
    void loadsEachModuleOnce() {
        const std::string name = "orvane-probe-" + std::to_string(::getpid()) + ".so";
        const QString path = QString::fromStdString(ExecutableDirectory() + name);
        QFile::remove(path);
        QVERIFY(QFile::copy(ORVANE_PROBE_MODULE, path));
        std::string reason;
        void* first = HelperModuleEntry(name, "OrvaneProbeEntry", reason);
        QVERIFY(QFile::remove(path));
        QVERIFY2(first != nullptr, reason.c_str());
        QCOMPARE(QString(reinterpret_cast<const char* (*)()>(first)()), QString("probe"));

        void* again = HelperModuleEntry(name, "OrvaneProbeEntry", reason);
        QVERIFY2(again == first, reason.c_str());
        QVERIFY(HelperModuleEntry(name, "NoSuchEntry", reason) == nullptr);
        QCOMPARE(QString::fromStdString(reason), path + " lacks NoSuchEntry");
    }

    // A module that cannot be found is reported at the helper folder, and stays so.
    void missingModuleStaysMissing() {
        const std::string name = "orvane-missing-" + std::to_string(::getpid()) + ".so";
        std::string reason;
        QVERIFY(HelperModuleEntry(name, "OrvaneProbeEntry", reason) == nullptr);
        QVERIFY2(reason.find(HelperFolder() + name) != std::string::npos, reason.c_str());
        const std::string first = reason;
        const QString path = QString::fromStdString(ExecutableDirectory() + name);
        QVERIFY(QFile::copy(ORVANE_PROBE_MODULE, path));
        reason.clear();
        const void* later = HelperModuleEntry(name, "OrvaneProbeEntry", reason);
        QFile::remove(path);
        QVERIFY(later == nullptr);
        QCOMPARE(reason, first);
    }
};

ORVANE_TEST(HelperModuleTest)
#include "helper_module_test.moc"
