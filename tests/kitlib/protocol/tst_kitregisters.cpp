/*
 * Checks the register conversions from kitregisters.h against fixed tables: gain codes by step
 * index and by percent, and the signed-byte offset encoding in tenths. Each slot fetches the
 * columns of its _data table row by row.
 */
#include "kitregisters.h"

#include <QtTest>

using namespace libtembraqt5;

class TestKitRegisters : public QObject
{
    Q_OBJECT

private slots:
    // Only indices 0 to 2 map to a code, 0x02 to 0x04 in order; any other index, negative
    // included, gives 0x00.
    void gainCodeOfIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::newRow("lowest step") << 0 << 0x02;
        QTest::newRow("middle step") << 1 << 0x03;
        QTest::newRow("highest step") << 2 << 0x04;
        QTest::newRow("past the steps") << 3 << 0x00;
        QTest::newRow("negative") << -1 << 0x00;
    }
    void gainCodeOfIndex()
    {
        QFETCH(int, index);
        QFETCH(int, code);
        QCOMPARE(libtembraqt5::gainCodeOfIndex(index), code);
    }

    // Only 25, 50 and 100 percent have a step; any other percent, zero included, gives 0x01.
    void gainCodeOfPercent_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("code");
        QTest::newRow("0.25") << 25 << 0x02;
        QTest::newRow("0.5") << 50 << 0x03;
        QTest::newRow("1.0") << 100 << 0x04;
        QTest::newRow("no step is automatic") << 75 << 0x01;
        QTest::newRow("zero is automatic") << 0 << 0x01;
    }
    void gainCodeOfPercent()
    {
        QFETCH(int, percent);
        QFETCH(int, code);
        QCOMPARE(libtembraqt5::gainCodeOfPercent(percent), code);
    }

    // Tenths to the register byte and back: held at the ends of a signed byte, never wrapped.
    void offsetEncoding_data()
    {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("readBack");
        // -10 encodes as two's complement 0xF6 (256 - 10); 130 is held to 127 first, so it encodes
        // as 0x7F and reads back as 127.
        QTest::newRow("zero") << 0 << 0x00 << 0;
        QTest::newRow("-1.0") << -10 << 0xF6 << -10;
        QTest::newRow("+3.3") << 33 << 0x21 << 33;
        QTest::newRow("largest") << 127 << 0x7F << 127;
        QTest::newRow("smallest") << -128 << 0x80 << -128;
        QTest::newRow("+13.0 held") << 130 << 0x7F << 127;
        QTest::newRow("-13.0 held") << -130 << 0x80 << -128;
    }
    void offsetEncoding()
    {
        QFETCH(int, tenths);
        QFETCH(int, byte);
        QFETCH(int, readBack);
        // offsetTenthsFit must be true exactly when clamping leaves the value unchanged, so both
        // checks agree on every row.
        QCOMPARE(offsetTenthsFit(tenths), tenths == readBack);
        QCOMPARE(clampOffsetTenths(tenths), readBack);
        QCOMPARE(offsetByteOfTenths(tenths), byte);
        QCOMPARE(offsetTenthsOfByte(byte), readBack);
    }
};

QTEST_GUILESS_MAIN(TestKitRegisters)
#include "tst_kitregisters.moc"
