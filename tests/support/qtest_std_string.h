#pragma once

#include <QTest>
#include <string>

// Byte strings shown as they are when a QCOMPARE fails. Every test file that compares
// std::string includes this before its first comparison: one executable must not mix it with
// QtTest's fallback, which shows nothing.
namespace QTest {
template <> inline char* toString(const std::string& text) {
    return qstrdup(text.c_str());
}
} // namespace QTest
