#pragma once

#include <QTest>
#include <functional>
#include <vector>

// Lets one executable hold several QtTest classes: each .cpp registers its class, and the
// shared main runs them all (and returns non-zero when any failed).
namespace orvane_test {

using TestRunner = std::function<int(int argc, char** argv)>;

inline std::vector<TestRunner>& Registry() {
    static std::vector<TestRunner> runners;
    return runners;
}

template <typename TestClass> bool Register() {
    Registry().push_back([](int argc, char** argv) {
        TestClass test;
        return QTest::qExec(&test, argc, argv);
    });
    return true;
}

} // namespace orvane_test

#define ORVANE_TEST(TestClass)                                                                     \
    [[maybe_unused]] static const bool orvane_registered_##TestClass =                             \
        orvane_test::Register<TestClass>();
