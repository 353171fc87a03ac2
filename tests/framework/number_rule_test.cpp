/*
 * Runs TryStrToInt over a table of texts, each with whether it converts and the int it gives. By
 * the table, spaces may lead but nothing may trail, a decimal may carry one sign, a $ starts hex
 * without a sign, and the value must fit 32 bits.
 */
#include "framework/number_rule.h"
#include "support/test_registry.h"

#include <QObject>

class NumberRuleTest : public QObject {
    Q_OBJECT
private slots:
    void convertsByTheRule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<int>("value");
        // text, converts, value
        const struct {
            const char* text;
            bool converts;
            // The minimum is written -2147483647 - 1 because 2147483648 does not fit an int, so
            // -2147483648 would negate a wider type.
            int value;
        } cases[] = {
            {"0", true, 0},
            {"21", true, 21},
            {"   21", true, 21},
            {"21 ", false, 0},
            {"\t21", false, 0},
            {"+21", true, 21},
            {"-21", true, -21},
            {"-0", true, 0},
            {"2147483647", true, 2147483647},
            {"-2147483648", true, -2147483647 - 1},
            {"2147483648", false, 0},
            {"-2147483649", false, 0},
            {"99999999999999999999", false, 0},
            {"$1F", true, 31},
            {"$1f", true, 31},
            {"$7FFFFFFF", true, 2147483647},
            {"$FFFFFFFF", true, -1},
            {"$80000000", true, -2147483647 - 1},
            {"$100000000", false, 0},
            {"$000000001", true, 1},
            {"  $10", true, 16},
            {"-$10", false, 0},
            {"+$10", false, 0},
            {"$", false, 0},
            {"$G", false, 0},
            {"0x15", false, 0},
            {"", false, 0},
            {"   ", false, 0},
            {"+", false, 0},
            {"-", false, 0},
            {"12a", false, 0},
            {"1 2", false, 0},
            {"١٢", false, 0},
        };
        // Hex is read as 32 bits of two's complement, so $FFFFFFFF gives -1. $100000000 fails on
        // its value, while $000000001 passes despite its length.
        for (const auto& c : cases)
            QTest::newRow(c.text[0] ? c.text : "(empty)")
                << QByteArray(c.text) << c.converts << c.value;
    }
    void convertsByTheRule() {
        QFETCH(QByteArray, text);
        QFETCH(bool, converts);
        QFETCH(int, value);
        // The view takes its length from the byte array, so the empty row and the non-ASCII digit
        // row pass with their exact bytes.
        const auto result = TryStrToInt(std::string_view(text.constData(), text.size()));
        QCOMPARE(result.has_value(), converts);
        if (converts)
            QCOMPARE(*result, value);
    }
};

ORVANE_TEST(NumberRuleTest)
#include "number_rule_test.moc"
