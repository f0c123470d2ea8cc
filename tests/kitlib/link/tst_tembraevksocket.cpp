#include "bareframewrapper.h"
#include "logcapture.h"
#include "loopbacksocket.h"
#include "metatypes.h"
#include "tcppeer.h"
#include "tembraevksocket.h"
#include "transportthread.h"

#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <memory>


using namespace libtembraqt5;
using tembratest::LogCapture;
using tembratest::TcpPeer;
using tembratest::TransportThread;

namespace {

// A transport whose wait for the last bytes has run out before it begins, as for a thread held
// up that long.
class LateFlushSocket : public TembraEvkSocket
{
protected:
    bool flushWrites(int) override { return TembraEvkSocket::flushWrites(0); }
};

QByteArray bareFrame(int index)
{
    QByteArray frame(BareFrameWrapper::kFrameBytes, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char((i + index * 31) & 0xFF);
    return frame;
}

} // namespace

namespace {
// More than the sending kernel buffer can hold at its largest plus what a receiver that stopped
// reading keeps, so the last bytes cannot leave.
int bufferFillingBytes()
{
    auto maxOf = [](const char *path, int field, int fallback) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return fallback;
        const QList<QByteArray> values = file.readAll().simplified().split(' ');
        bool ok = false;
        const int value = values.value(field).toInt(&ok);
        return ok ? value : fallback;
    };
    const int send = maxOf("/proc/sys/net/ipv4/tcp_wmem", 2, 4 << 20);
    const int receive = maxOf("/proc/sys/net/ipv4/tcp_rmem", 1, 128 << 10);
    return send + 2 * receive + (1 << 20);
}
} // namespace

class TestTembraEvkSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void initialState()
    {
        TembraEvkSocket socket;
        QCOMPARE(TembraEvkSocket::kConnectionCheckIntervalMs, 100);
        // The check ticks from construction on, again and again.
        QSignalSpy ticks(&socket, &TembraEvkSocket::connectionCheckDue);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 30000);
        QVERIFY(!socket.isUsbHeader());
        QVERIFY(!socket.isOpen());
        QCOMPARE(socket.getSocketState(), QAbstractSocket::UnconnectedState);
        QVERIFY(socket.getPortName().isEmpty());
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        const quint16 refused = tembratest::refusedLoopbackPort();
        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("no colon") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1") << 0;
        QTest::newRow("port not a number") << QStringLiteral("127.0.0.1:kit") << QStringLiteral("127.0.0.1") << 0;
        QTest::newRow("refused") << QStringLiteral("127.0.0.1:%1").arg(refused) << QStringLiteral("127.0.0.1")
                                 << int(refused);
    }

    void openFailures()
    {
        QFETCH(QString, portName);
        QFETCH(QString, host);
        QFETCH(int, port);
        TembraEvkSocket socket;
        socket.setPortName(portName);
        QVERIFY(!socket.open());
        // Refused or never tried, not waited out (a clock would not tell on a loaded machine).
        QVERIFY(socket.getSocketError() != QAbstractSocket::SocketTimeoutError);
        QCOMPARE(socket.getHost(), host);
        QCOMPARE(int(socket.getPort()), port);
        QVERIFY(!socket.isOpen());
        QCOMPARE(socket.getSocketState(), QAbstractSocket::UnconnectedState);
    }

    // In the transport's thread, as the controller runs it: the timer and the socket went along
    // (neither complains of another thread), the check ticks there and stops when asked from here.
    void connectionCheckInItsThread()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket(true);
        QVERIFY(socket);
        LogCapture log;
        int ticks = 0;
        std::atomic<QThread *> tickThread{nullptr};
        connect(socket, &TembraEvkSocket::connectionCheckDue, this, [&] { ++ticks; });
        connect(socket, &TembraEvkSocket::connectionCheckDue, socket,
                [&] { tickThread = QThread::currentThread(); }, Qt::DirectConnection);
        TransportThread worker(socket);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 30000);
        QVERIFY(tickThread.load() && tickThread.load() != QThread::currentThread());
        QCOMPARE(socket->getSocketState(), QAbstractSocket::ConnectedState);

        socket->stopConnectionCheck();
        worker.run([] {}); // the stop, queued before this, has run
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); // ticks from before the stop
        ticks = 0;
        // Bytes through the same thread show it still runs while the check stays silent.
        for (int i = 0; i < 5; ++i) {
            peer.send(QByteArray("#000CWREGB103XXXX"));
            QVERIFY(worker.waitForReceived(17 * (i + 1)));
            QTest::qWait(TembraEvkSocket::kConnectionCheckIntervalMs);
        }
        QCOMPARE(ticks, 0);
        QVERIFY(!log.contains(QStringLiteral("another thread")));
    }

    void bytesBothWays()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket(true);
        QVERIFY(socket);
        TransportThread worker(socket);
        QVERIFY(socket->isOpen());
        QCOMPARE(socket->getSocketState(), QAbstractSocket::ConnectedState);

        // Framed kit messages pass unchanged, however the stream is cut.
        QByteArray fromKit;
        for (int i = 0; i < 5; ++i)
            fromKit.append(BareFrameWrapper::frameMessage(bareFrame(i)));
        peer.send(fromKit);
        QVERIFY(worker.waitForReceived(fromKit.size()));
        QCOMPARE(worker.received(), fromKit);

        const QByteArray toKit("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        worker.write(toKit);
        QCOMPARE(peer.read(toKit.size(), 30000), toKit);
    }

    void writeStopsAtNul_data()
    {
        QTest::addColumn<QByteArray>("dataOut");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("reportsNothingSent");
        QTest::newRow("no NUL") << QByteArray("#000CWREGB10102DC") << QByteArray("#000CWREGB10102DC") << false;
        QTest::newRow("NUL inside") << QByteArray("#000CWREGB101\0" "02DC", 18) << QByteArray("#000CWREGB101")
                                    << false;
        QTest::newRow("NUL first") << QByteArray("\0#000CWREGB10102DC", 18) << QByteArray() << true;
    }

    void writeStopsAtNul()
    {
        QFETCH(QByteArray, dataOut);
        QFETCH(QByteArray, sent);
        QFETCH(bool, reportsNothingSent);
        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        TransportThread worker(socket);

        LogCapture log;
        worker.write(dataOut);
        worker.write("END");
        QCOMPARE(peer.read(sent.size() + 3, 30000), sent + "END");
        QCOMPARE(log.lines().contains("Serve could not send message"), reportsNothingSent);
        QVERIFY(log.lines().first().startsWith("handleWriteRequest  \""));
    }

    void writeWithoutConnectionIsDropped()
    {
        LogCapture log;
        {
            TembraEvkSocket socket;
            socket.handleWriteRequest("#000CWREGB10102DC");
            QVERIFY(log.lines().contains("Host not open. Write request ignored."));
        }

        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        TransportThread worker(socket);

        // The kit goes away: the state read from this thread follows the socket's own.
        peer.socket()->close();
        QTRY_COMPARE_WITH_TIMEOUT(socket->getSocketState(), QAbstractSocket::UnconnectedState, 30000);
        log.clear();
        worker.write("#000CWREGB10102DC");
        QVERIFY(log.lines().contains("Host not connected. Write request ignored."));
    }

    void closeAbortsConnection()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        TransportThread worker(socket);

        worker.run([socket] { socket->close(); });
        QVERIFY(!socket->isOpen());
        QCOMPARE(socket->getSocketState(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE_WITH_TIMEOUT(peer.socket()->state(), QAbstractSocket::UnconnectedState, 30000);
    }

    void writeAndCloseDeliversLastMessage_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("in time") << false;
        // Held past the whole wait, the transport still writes the last message once before it
        // closes: the kit can take it. Its acknowledgement is not waited for then.
        QTest::newRow("held past its wait") << true;
    }
    void writeAndCloseDeliversLastMessage()
    {
        QFETCH(bool, late);
        TcpPeer peer;
        auto *socket = late ? peer.connectedSocket(std::make_unique<LateFlushSocket>()) : peer.connectedSocket();
        QVERIFY(socket);
        LogCapture log;
        TransportThread worker(socket);

        const QByteArray stop("#000CWREGB10002DB");
        worker.writeAndClose(stop);
        QVERIFY(!socket->isOpen());
        QCOMPARE(peer.read(stop.size(), 30000), stop);
        if (!late)
            QVERIFY(!log.contains("not flushed"));
    }

    void bareFramesArriveWhole()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        TransportThread worker(socket);

        // Three frames written in pieces that never line up with them.
        QByteArray stream;
        QByteArray expected;
        for (int i = 0; i < 3; ++i) {
            stream.append(bareFrame(i));
            expected.append(BareFrameWrapper::frameMessage(bareFrame(i)));
        }
        for (int at = 0; at < stream.size(); at += 7001) {
            peer.send(stream.mid(at, 7001));
            QTest::qWait(5);
        }
        QVERIFY(worker.waitForReceived(expected.size()));
        QCOMPARE(worker.received(), expected);

        // Switched to framed streams, chunks pass unchanged from the next one on.
        socket->setUsbHeader(true);
        worker.clearReceived();
        const QByteArray reply("#000CWREGB103XXXX");
        peer.send(reply);
        QVERIFY(worker.waitForReceived(reply.size()));
        QCOMPARE(worker.received(), reply);
    }

    // A kit that reads nothing: the wait ends after its bound, says so, and the socket closes.
    // A peer that stops reading: the last message is given up after the flush limit and the
    // socket closes anyway. The payload is just more than the loopback buffers take.
    void writeAndCloseWaitIsBounded()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        peer.socket()->setReadBufferSize(4096);
        LogCapture log;
        TransportThread worker(socket);

        const QByteArray payload(bufferFillingBytes(), 'x');
        worker.writeAndClose(payload);
        QVERIFY(!socket->isOpen());
        QVERIFY(log.contains("[TembraDevice::handleWriteAndClose] Last message not flushed within 200 ms"));
        // The write's log line shows a prefix and the size, not megabytes of data.
        const QString line = log.lines().filter(QStringLiteral("handleWriteRequest")).value(0);
        QVERIFY2(line.size() < 200, qPrintable(line.left(300)));
        QVERIFY2(line.contains(QStringLiteral("(%1 bytes)").arg(payload.size())), qPrintable(line));
    }

    // Short data is logged whole.
    void writeLogShowsShortDataWhole()
    {
        TcpPeer peer;
        auto *socket = peer.connectedSocket();
        QVERIFY(socket);
        LogCapture log;
        TransportThread worker(socket);
        const QByteArray frame("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        worker.write(frame);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("handleWriteRequest  \"%1\"").arg(QString::fromLatin1(frame))), 30000);
    }
};

QTEST_GUILESS_MAIN(TestTembraEvkSocket)
#include "tst_tembraevksocket.moc"
