/*
 * Shared main for the test executable. It collects the command-line arguments that name test
 * functions, runs each registered class through RunTestClass, which keeps only the names that
 * class has, and counts one failure for every failing class and for every name no class took.
 */
#include "support/test_registry.h"

#include <QMetaMethod>
#include <QSet>
#include <string>
#include <vector>

#ifdef ORVANE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// QtTest's options that take the next argument as their value.
bool TakesValue(const QString& option) {
    static const QSet<QString> options = {
        "-o",      "-maxwarnings",  "-eventdelay",   "-keydelay",    "-mousedelay", "-iterations",
        "-median", "-minimumvalue", "-minimumtotal", "-perfcounter", "-seed",       "-repeat"};
    return options.contains(option);
}

// Positions of the arguments that name test functions (neither options nor their values).
std::vector<int> FunctionArguments(int argc, char** argv) {
    std::vector<int> positions;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // For "prog -o out.txt foo" the value out.txt is skipped, so only position 3 counts as a
        // name.
        if (argument.startsWith('-'))
            i += TakesValue(argument) ? 1 : 0;
        else
            positions.push_back(i);
    }
    return positions;
}

// The named functions that some class has.
QSet<QString>& FoundFunctionNames() {
    static QSet<QString> found;
    return found;
}

bool HasTestFunction(const QObject& test, const QString& name) {
    const QMetaObject* meta = test.metaObject();
    // Starting at methodOffset skips slots inherited from base classes, so only the class's own
    // slots match.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Slot && QString::fromLatin1(method.name()) == name)
            return true;
    }
    return false;
}

} // namespace

int orvane_test::RunTestClass(QObject& test, const QStringList& functionNames, int argc,
                              char** argv) {
    if (functionNames.isEmpty())
        return QTest::qExec(&test, argc, argv);
    const std::vector<int> named = FunctionArguments(argc, argv);
    std::vector<char*> arguments;
    size_t next = 0;
    for (int i = 0; i < argc; ++i) {
        // named is ascending, so a single cursor walks it alongside argv.
        const bool isName = next < named.size() && named[next] == i;
        next += isName ? 1 : 0;
        const QString name = QString::fromLocal8Bit(argv[i]);
        // A name "foo:row1" is looked up as "foo"; the program name and options always pass
        // through.
        if (!isName || HasTestFunction(test, name.section(':', 0, 0))) {
            arguments.push_back(argv[i]);
            if (isName)
                FoundFunctionNames().insert(name);
        }
    }
    // Example: argv "prog -o out.txt foo" for a class without foo keeps 3 arguments; 3 plus 1 name
    // equals argc 4, so the class is skipped.
    if (arguments.size() + named.size() == static_cast<size_t>(argc))
        return 0; // no named function is this class's
    return QTest::qExec(&test, static_cast<int>(arguments.size()), arguments.data());
}

int main(int argc, char** argv) {
    TestApplication app(argc, argv);
    QStringList functionNames;
    for (int position : FunctionArguments(argc, argv))
        functionNames << QString::fromLocal8Bit(argv[position]);
    int failures = 0;
    for (const auto& run : orvane_test::Registry())
        failures += run(functionNames, argc, argv) != 0 ? 1 : 0;
    for (const QString& name : functionNames) {
        if (!FoundFunctionNames().contains(name)) {
            qWarning("Function not found: %s", qPrintable(name));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
