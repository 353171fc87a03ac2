#include "support/test_registry.h"

#ifdef ORVANE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    TestApplication app(argc, argv);
    int failures = 0;
    for (const auto& run : orvane_test::Registry())
        failures += run(argc, argv) != 0 ? 1 : 0;
    return failures == 0 ? 0 : 1;
}
