#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Small file helpers shared by the settings tests.
namespace settings_test {

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline int ModeOf(const QString& path) {
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// A test that needs refused writes cannot run as root, who may write anywhere. CTest runs
// these executables through tests/support/run-unprivileged.sh.
inline bool RunningUnprivileged() {
    return ::geteuid() != 0;
}

inline std::string Std(const QString& text) {
    return text.toStdString();
}

} // namespace settings_test

#define REQUIRE_UNPRIVILEGED()                                                                     \
    do {                                                                                           \
        if (!settings_test::RunningUnprivileged())                                                 \
            QFAIL("runs as root, whose writes are never refused: start it through "                \
                  "tests/support/run-unprivileged.sh");                                            \
    } while (false)
