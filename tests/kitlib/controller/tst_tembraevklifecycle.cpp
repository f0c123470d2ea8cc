// Disconnection and reconnection of the controller against the simulated kit, over TCP on
// loopback and over a pseudo-terminal.

#include "evksimfixture.h"
#include "logcapture.h"
#include "messagebuilder.h"
#include "payloadbuilder.h"

#include <QTcpSocket>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

class TestTembraEvkLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void links_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<QString>("profile");
        QTest::newRow("tcp") << Link::TCP << QStringLiteral("80x62-plain");
        QTest::newRow("pty") << Link::PTY << QStringLiteral("160x120");
    }

    // The stop frame reaches the kit exactly once and streaming ends; what was queued is never sent.
    void disconnectWhileStreaming_data() { links_data(); }
    void disconnectWhileStreaming()
    {
        QFETCH(Link, link);
        QFETCH(QString, profile);
        SimulatedKit kit(profile);
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        QVERIFY(kit.connect(evk, link));
        evk.toggleGettingContinuous();
        tick(evk); // out at once; pacing is not under test here
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 2, 30000);
        QVERIFY(kit.sim().isStreaming());

        evk.setEmissivity(42);
        evk.setFpsDivider(9);
        tembratest::LogCapture log;
        evk.disconnectDevice();
        QCOMPARE(log.count(QStringLiteral("[TembraEvk::deivceWriteStopContinuous]")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(kit.writesTo("B100").size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().isStreaming(), 30000);
        QCOMPARE(evk.getState(), DISCONNECTED);

        // Nothing from before reaches the next connection, and no late result is passed on.
        const int resultsAtDisconnect = results.count();
        QVERIFY(kit.connect(evk, link));
        QTest::qWait(1200);
        QVERIFY(kit.writesTo("CA").isEmpty());
        QVERIFY(kit.writesTo("B4").isEmpty());
        QCOMPARE(kit.writesTo("B100").size(), 1);
        QCOMPARE(results.count(), resultsAtDisconnect);
        evk.disconnectDevice();
        QTRY_COMPARE_WITH_TIMEOUT(kit.writesTo("B100").size(), 2, 30000);
    }

    // A second connection has its own parser and processor: a message cut off by the first
    // disconnection does not swallow the first reply, and the processor starts from the
    // settings as they are at connection.
    void reconnectHasFreshWorkers()
    {
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk(5);
        QVERIFY(kit.connect(evk, Link::TCP));
        kit.sim().sendBytes("#000CWR");
        QTest::qWait(200);
        evk.disconnectDevice();

        evk.receiveWindowMulti(5, 3);
        QSignalSpy reads(&evk, &TembraEvk::registerReadResultReady);
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        QVERIFY(kit.connect(evk, Link::TCP));
        evk.receiveRegisterReadRequest(0xB9);
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 1, 30000);
        evk.getSingle();
        tick(evk);
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 30000);
        QCOMPARE(results.at(0).at(0).value<ThermogramProcessorResult>().windowMultiplier, 3u);
        QCOMPARE(evk.getState(), CONNECTED_IDLE);
        evk.disconnectDevice();
    }

    // Results that the old worker chain had already posted are not delivered after the
    // disconnection, not even into the next connection; calls others posted to the controller
    // still run.
    void staleResultsAreDroppedOtherCallsKept()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto transport = [&server] { return loopbackSocket(server.serverPort(), true); };
        const QByteArray frame = MessageBuilder::message("GFRA", tembratest::uniformFramePayload(10240, 3000),
                                                         MessageBuilder::Checksum::PLACEHOLDER);

        TembraEvk evk;
        evk.setDnnDenoiseEnabled(false);
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        QVERIFY(evk.connectDevice(transport()));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *kit = server.nextPendingConnection();
        evk.toggleGettingContinuous();
        kit->write(frame + frame);
        QVERIFY(kit->waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000); // the chain turns them into results

        kit->write(frame + frame);
        QVERIFY(kit->waitForBytesWritten(5000));
        QThread::msleep(1500); // results are posted to the controller, which does not run meanwhile
        bool otherCallRan = false;
        QMetaObject::invokeMethod(&evk, [&otherCallRan] { otherCallRan = true; }, Qt::QueuedConnection);
        evk.disconnectDevice();
        QVERIFY(evk.connectDevice(transport()));
        QTRY_VERIFY_WITH_TIMEOUT(otherCallRan, 30000);
        QTest::qWait(100);
        QCOMPARE(results.count(), 2);
        evk.disconnectDevice();
    }

    // Twenty connections in a row, some streaming: no thread left running, no leak (under ASan).
    void cycles_data() { links_data(); }
    void cycles()
    {
        QFETCH(Link, link);
        QFETCH(QString, profile);
        SimulatedKit kit(profile);
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QSignalSpy left(&kit.sim(), link == Link::TCP ? &tembrasim::KitSimulator::tcpClientDisconnected
                                                       : &tembrasim::KitSimulator::ptyClientClosed);
        for (int i = 0; i < 20; ++i) {
            QVERIFY2(kit.connect(evk, link), qPrintable(QString::number(i)));
            if (i % 5 == 0) {
                QSignalSpy results(&evk, &TembraEvk::newResultReady);
                evk.toggleGettingContinuous();
                tick(evk);
                QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 30000);
            } else {
                evk.getDefaultRRSE();
                tick(evk);
                QTest::qWait(20);
            }
            evk.getDefaultRRSE(); // still queued at the disconnection
            evk.disconnectDevice();
            QVERIFY(!anyWorkerRunning(evk));
            QCOMPARE(evk.getState(), DISCONNECTED);
            // The kit takes one client at a time: let it see this one leave (with all it sent)
            // before the next connection, however slow the machine. Its having no client says
            // less: it may not have seen this one come yet.
            QTRY_COMPARE_WITH_TIMEOUT(left.count(), i + 1, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().isStreaming(), 30000);
        QCOMPARE(kit.sim().receivedMessages(EvkCommand::RRSE).size(), 16);
    }
};

QTEST_GUILESS_MAIN(TestTembraEvkLifecycle)
#include "tst_tembraevklifecycle.moc"
