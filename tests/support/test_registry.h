#pragma once

#include <QTest>
#include <functional>
#include <vector>

// Lets one executable hold several QtTest classes: each .cpp registers its class, and the
// shared main runs them all (and returns non-zero when any failed). Test functions named on
// the command line go to the class that has them; a class with none of them does not run.
namespace orvane_test {

using TestRunner = std::function<int(const QStringList& functionNames, int argc, char** argv)>;

inline std::vector<TestRunner>& Registry() {
    static std::vector<TestRunner> runners;
    return runners;
}

// Runs the class with the command line's options and those of the named functions (name or
// name:data tag) that it has; nothing, with status 0, when names were given and none is its.
int RunTestClass(QObject& test, const QStringList& functionNames, int argc, char** argv);

template <typename TestClass> bool Register() {
    Registry().push_back([](const QStringList& functionNames, int argc, char** argv) {
        TestClass test;
        return RunTestClass(test, functionNames, argc, argv);
    });
    return true;
}

} // namespace orvane_test

#define ORVANE_TEST(TestClass)                                                                     \
    [[maybe_unused]] static const bool orvane_registered_##TestClass =                             \
        orvane_test::Register<TestClass>();
