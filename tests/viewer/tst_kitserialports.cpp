// Which of the system's serial ports the panel offers as kits.

#include "kitserialports.h"
#include "panelfixture.h"

#include <QtTest>

using namespace tembratest;

class TestKitSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void kitPortNames_data();
    void kitPortNames();
};

void TestKitSerialPorts::kitPortNames_data()
{
    // Each row pairs a list of ports with the names expected back, in the order the ports were
    // given.
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("names");
    // Built directly instead of through kitSerialPort, so only the name and the two numbers are
    // set; the row "no identifiers" expects it left out, although 0x0416/0xB020 are the same
    // numbers that get ttyC listed.
    SerialPortEntry noIds;
    noIds.portName = QStringLiteral("ttyS0");
    noIds.vendorId = 0x0416;
    noIds.productId = 0xB020; // without the flag the numbers mean nothing
    // The expected names are not sorted: ttyC comes before ttyA because it was given first.
    QTest::newRow("the three kit bridges, in order")
        << QList<SerialPortEntry>{kitSerialPort("ttyC", 0x0416, 0xB020), kitSerialPort("ttyA", 0x0416, 0x5012),
                                  kitSerialPort("ttyB", 0x0416, 0xB002)}
        << QStringList{"ttyC", "ttyA", "ttyB"};
    // Both ports carry the same numbers, and only the one with true as the fourth argument is left
    // out.
    QTest::newRow("busy") << QList<SerialPortEntry>{kitSerialPort("ttyA", 0x0416, 0xB020, true),
                                                    kitSerialPort("ttyB", 0x0416, 0xB020)}
                          << QStringList{"ttyB"};
    // Being one off on either number is enough: vendor 0x0417 or product 0x5013 drops the port.
    QTest::newRow("other vendor or product")
        << QList<SerialPortEntry>{kitSerialPort("ttyA", 0x0417, 0x5012), kitSerialPort("ttyB", 0x0416, 0x5013)}
        << QStringList{};
    QTest::newRow("no identifiers") << QList<SerialPortEntry>{noIds} << QStringList{};
    QTest::newRow("none") << QList<SerialPortEntry>{} << QStringList{};
}

void TestKitSerialPorts::kitPortNames()
{
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QStringList, names);
    // QCOMPARE on the lists checks both the names and their order.
    QCOMPARE(kitSerialPortNames(ports), names);
}

QTEST_MAIN(TestKitSerialPorts)
#include "tst_kitserialports.moc"
