#include "logcapture.h"
#include "metatypes.h"
#include "pseudoterminal.h"
#include "tembraevkport.h"
#include "transportthread.h"

#include <QtTest>

using namespace libtembraqt5;
using tembratest::LogCapture;
using tembratest::PseudoTerminal;
using tembratest::TransportThread;

namespace {

// Bytes of every value, '#' and NUL included, longer than the port's read buffer.
QByteArray binaryBlock(int size)
{
    QByteArray block(size, '\0');
    for (int i = 0; i < size; ++i)
        block[i] = char((i * 7 + i / 256) & 0xFF);
    return block;
}

// A transport whose wait for the last bytes has run out before it begins, as for a thread held
// up that long.
class LateFlushPort : public TembraEvkPort
{
protected:
    bool flushWrites(int) override { return TembraEvkPort::flushWrites(0); }
};

} // namespace

class TestTembraEvkPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void portSettings()
    {
        TembraEvkPort port;
        QCOMPARE(port.serialPort()->baudRate(QSerialPort::Input), 115200);
        QCOMPARE(port.serialPort()->baudRate(QSerialPort::Output), 115200);
        QCOMPARE(port.serialPort()->dataBits(), QSerialPort::Data8);
        QCOMPARE(port.serialPort()->parity(), QSerialPort::NoParity);
        QCOMPARE(port.serialPort()->stopBits(), QSerialPort::OneStop);
        QCOMPARE(port.serialPort()->flowControl(), QSerialPort::NoFlowControl);
        QCOMPARE(port.serialPort()->readBufferSize(), qint64(8192));
        QCOMPARE(port.serialPort()->parent(), &port);
        QVERIFY(!port.isOpen());
        QVERIFY(port.getPortName().isEmpty());
    }

    void bytesBothWays()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        auto *port = new TembraEvkPort;
        port->setPortName(pty.devicePath());
        QCOMPARE(port->getPortName(), pty.devicePath());
        QVERIFY(port->open());
        TransportThread worker(port);
        QVERIFY(port->isOpen());

        // Kit to program: several read-buffer fills, delivered complete and in order.
        const QByteArray fromKit = binaryBlock(30000);
        QVERIFY(pty.write(fromKit));
        QVERIFY(worker.waitForReceived(fromKit.size()));
        QCOMPARE(worker.received(), fromKit);

        // Program to kit: every byte, a NUL included.
        const QByteArray toKit = QByteArray("#000CWREGB10102DC") + QByteArray("\0\x01#\xFF", 4);
        worker.write(toKit);
        QCOMPARE(pty.read(toKit.size(), 30000), toKit);
    }

    void writeToUnopenedPortSendsNothing()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        TembraEvkPort port;
        port.setPortName(pty.devicePath());
        LogCapture log;
        port.handleWriteRequest("#000CWREGB10102DC");
        QVERIFY(log.lines().contains("TembraEvkPort not open. Write request ignored."));
        QVERIFY(pty.readFor(100).isEmpty());

        port.close();
        QVERIFY(log.lines().contains("EvkPort::close()"));
        QVERIFY(!port.isOpen());
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("portName");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing device") << QStringLiteral("/dev/tembra-no-such-port");
        QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
    }

    void openFailures()
    {
        QFETCH(QString, portName);
        TembraEvkPort port;
        port.setPortName(portName);
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
    }

    void peerHangUpClosesPort()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        auto *port = new TembraEvkPort;
        port->setPortName(pty.devicePath());
        QVERIFY(port->open());
        LogCapture log;
        TransportThread worker(port);

        pty.closeDevice();
        pty.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!port->isOpen(), 30000);
        QTest::qWait(200);
        // Closed once, not an error repeated in a busy loop.
        QCOMPARE(log.count("TembraEvkPort error, closing the port:"), 1);
        QCOMPARE(log.lines().count("EvkPort::close()"), 1);

        log.clear();
        worker.write("#000CWREGB10002DB");
        QVERIFY(log.lines().contains("TembraEvkPort not open. Write request ignored."));
    }

    void writeAndCloseDeliversLastMessage_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("in time") << false;
        // Held past the whole wait, the transport still writes the last message once before it
        // closes: the kit can take it, and nothing is left to report.
        QTest::newRow("held past its wait") << true;
    }
    void writeAndCloseDeliversLastMessage()
    {
        QFETCH(bool, late);
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        TembraEvkPort *port = late ? new LateFlushPort : new TembraEvkPort;
        port->setPortName(pty.devicePath());
        QVERIFY(port->open());
        LogCapture log;
        TransportThread worker(port);

        const QByteArray stop("#000CWREGB10002DB");
        worker.writeAndClose(stop);
        QVERIFY(!port->isOpen());
        QCOMPARE(pty.read(stop.size(), 30000), stop);
        QVERIFY(log.lines().contains("EvkPort::close()"));
        QVERIFY(!log.contains("not flushed"));
    }

    // A kit that takes nothing more: the wait ends after its bound, says so, and the port closes.
    void writeAndCloseWaitIsBounded()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        auto *port = new TembraEvkPort;
        port->setPortName(pty.devicePath());
        QVERIFY(port->open());
        LogCapture log;
        TransportThread worker(port);

        // Returns at all: an unbounded wait would hang here.
        worker.writeAndClose(binaryBlock(1 << 20));
        QVERIFY(!port->isOpen());
        QVERIFY(log.contains("[TembraDevice::handleWriteAndClose] Last message not flushed within 200 ms"));
    }
};

QTEST_GUILESS_MAIN(TestTembraEvkPort)
#include "tst_tembraevkport.moc"
