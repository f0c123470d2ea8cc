// The controller against the simulated kit, over TCP on loopback and over a pseudo-terminal:
// wiring and threads, pacing as the kit sees it, settings reaching the kit's registers.

#include "commandpacer.h"
#include "evksimfixture.h"
#include "messagebuilder.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;
using tembrasim::ReceivedMessage;

namespace {
// The register writes a pacer hands on, each with the number of the tick it went out on.
struct PacedWrites
{
    // Ticks from one write to the next when the kit never replies: the pacer waits its ticks
    // without a reply, gives up on the next and sends on the one after.
    static constexpr int kTicksWithoutReplies = CommandPacer::kTicksWithoutReply + 2;

    explicit PacedWrites(CommandPacer &pacer) : ticks(pacer.findChild<QTimer *>(), &QTimer::timeout)
    {
        // Connected after the pacer's own tick: ticks.count() is the number of the tick running.
        QObject::connect(&pacer, &CommandPacer::frameReady, &context, [this](const QByteArray &frame) {
            if (frame.contains("WREG"))
                sentOnTick << int(ticks.count());
        });
    }

    QObject context;
    QSignalSpy ticks;
    QList<int> sentOnTick;
};
} // namespace

class TestTembraEvkLink : public QObject
{
    Q_OBJECT

private slots:
    void streaming_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<QString>("profile");
        QTest::newRow("tcp") << Link::TCP << QStringLiteral("80x62-plain");
        QTest::newRow("pty") << Link::PTY << QStringLiteral("160x120");
    }

    // Identity, continuous capture and the forwarded replies: every wired path, with frames
    // becoming results in the GUI thread.
    void streaming()
    {
        QFETCH(Link, link);
        QFETCH(QString, profile);
        SimulatedKit kit(profile);
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk(5);
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        TembraDevice *device = kit.connect(evk, link);
        QVERIFY(device);
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<TembraEvkState>(), CONNECTED_IDLE);

        int resultsInGuiThread = 0;
        int resultsElsewhere = 0;
        quint32 multiplier = 0;
        connect(&evk, &TembraEvk::newResultReady, this, [&](const ThermogramProcessorResult &r) {
            (QThread::currentThread() == QCoreApplication::instance()->thread() ? resultsInGuiThread : resultsElsewhere)++;
            multiplier = r.windowMultiplier;
        });
        QSignalSpy fps(&evk, &TembraEvk::guiFpsReady);
        QSignalSpy reads(&evk, &TembraEvk::registerReadResultReady);

        evk.getDefaultRRSE();
        evk.setFpsDivider(3);
        evk.toggleGettingContinuous();
        QTRY_VERIFY_WITH_TIMEOUT(resultsInGuiThread >= 8, 30000);
        QCOMPARE(resultsElsewhere, 0);
        QCOMPARE(multiplier, 5u);
        // A rate needs results over a span of the controller's clock; a GUI thread held up may
        // have taken the first ones in one go.
        QTRY_VERIFY_WITH_TIMEOUT(fps.count() >= 2, 30000);
        // 30 frames a second at divider 1, divided by 3. The rate measured in the GUI thread
        // follows the machine's load, so only its presence is checked here; the rate rule
        // itself is tested with an injected clock.
        QCOMPARE(kit.sim().divider(), 3);
        const double rate = fps.last().at(0).toDouble();
        QVERIFY2(rate > 0.0 && std::isfinite(rate), qPrintable(QString::number(rate)));
        QCOMPARE(kit.sim().receivedMessages(EvkCommand::RRSE).size(), 1);
        QVERIFY(kit.sim().isStreaming());

        // The identity reached the transport, and the board flags follow the frame size.
        QTRY_COMPARE_WITH_TIMEOUT(device->snapshot().mSerialNumber, QStringLiteral("SN010203040506"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(device->isQuarvel(), profile == QLatin1String("160x120"), 30000);
        QVERIFY(!device->isVantrel());

        // A register read goes through the parser back to the register window's signal.
        evk.receiveRegisterReadRequest(0xB9);
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 1, 30000);
        QCOMPARE(reads.at(0).at(0).value<uint8_t>(), uint8_t(0x01));

        // A smart-device message from the kit changes the settings.
        kit.sim().sendSmartDeviceMessage(EvkCommand::HOST, 2, 7);
        QTRY_COMPARE_WITH_TIMEOUT(evk.getColorPalette(), ColorPalette::BONE, 30000);

        evk.disconnectDevice();
        QVERIFY(!anyWorkerRunning(evk));
    }

    // Acknowledged commands go out in queue order, one a tick (500 ms) at most, each on a tick
    // after the kit's reply to the one before and sooner than without it. Counted in ticks,
    // which hold on any machine: the milliseconds between two commands follow the load.
    void pacingWithReplies()
    {
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        PacedWrites paced(evk.commandPacer());
        QVERIFY(paced.ticks.isValid());
        QVERIFY(kit.connect(evk, Link::TCP));
        evk.setEmissivity(90);
        evk.setSensitivity(1.0);
        evk.setOtf(7);
        QTRY_VERIFY_WITH_TIMEOUT(kit.sim().receivedMessages(EvkCommand::WREG).size() >= 3, 30000);
        const QVector<ReceivedMessage> sent = kit.sim().receivedMessages(EvkCommand::WREG);
        QCOMPARE(sent.at(0).data, QByteArray("CA5A"));
        QCOMPARE(sent.at(1).data, QByteArray("C264"));
        QCOMPARE(sent.at(2).data, QByteArray("CD07"));
        QCOMPARE(paced.sentOnTick.size(), 3);
        // One per tick, and sooner than the pacer goes on without a reply.
        for (int i = 1; i < 3; ++i) {
            const int gap = paced.sentOnTick.at(i) - paced.sentOnTick.at(i - 1);
            QVERIFY2(gap >= 1 && gap < PacedWrites::kTicksWithoutReplies, qPrintable(QString::number(gap)));
        }
        evk.disconnectDevice();
    }

    // A kit that never answers: the next command six ticks (3 s) after the first; a direct read
    // still goes out at once.
    void pacingWithoutReplies()
    {
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        tembrasim::SimFaults faults;
        faults.silent = true;
        kit.sim().setFaults(faults);
        TembraEvk evk;
        PacedWrites paced(evk.commandPacer());
        QVERIFY(paced.ticks.isValid());
        QVERIFY(kit.connect(evk, Link::TCP));
        evk.setEmissivity(90);
        evk.setOtf(7);
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().receivedMessages(EvkCommand::WREG).size(), 1, 30000);
        QSignalSpy writes(&evk, &TembraEvk::_writeRequestReady);
        evk.receiveRegisterReadRequest(0x0A);
        QCOMPARE(writes.count(), 1); // handed to the transport within the call, not queued
        QVERIFY(writes.at(0).at(0).toByteArray().contains("RREG0A"));
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().receivedMessages(EvkCommand::RREG).size(), 1, 30000);
        const ReceivedMessage read = kit.sim().receivedMessages(EvkCommand::RREG).at(0);
        QCOMPARE(read.data, QByteArray("0A"));
        QCOMPARE(kit.sim().receivedMessages(EvkCommand::WREG).size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().receivedMessages(EvkCommand::WREG).size(), 2, 30000);
        const ReceivedMessage second = kit.sim().receivedMessages(EvkCommand::WREG).at(1);
        QCOMPARE(second.data, QByteArray("CD07"));
        QVERIFY(read.tNs < second.tNs);
        QCOMPARE(paced.sentOnTick.size(), 2);
        QCOMPARE(paced.sentOnTick.at(1) - paced.sentOnTick.at(0), PacedWrites::kTicksWithoutReplies);
        evk.disconnectDevice();
    }

    // A gain and an emissivity change reach the kit's registers.
    void settingsReachTheKit()
    {
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QVERIFY(kit.connect(evk, Link::TCP));
        evk.setGain(1);
        evk.setEmissivity(95.6);
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xB9), 0x03, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xCA), 95, 30000);
        evk.disconnectDevice();
    }

    // A sensor-register write answered by the kit: the reply is announced to the register
    // window, and it acknowledges the write, so the next queued command leaves on the next tick.
    void sensorWriteReplyIsForwardedAndAcknowledged()
    {
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QVERIFY(kit.connect(evk, Link::TCP));
        QSignalSpy replies(&evk, &TembraEvk::registerWRSEResultReady);
        QSignalSpy writes(&evk, &TembraEvk::_writeRequestReady);
        using Checksum = MessageBuilder::Checksum;
        const QByteArray sensorWrite = MessageBuilder::message("WRSE", "CA5AC264FF", Checksum::PLACEHOLDER);
        const QByteArray otfWrite = MessageBuilder::message("WREG", "CD07", Checksum::PLACEHOLDER);
        evk.enqueueCommand(sensorWrite);
        evk.setOtf(7);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 30000);
        QCOMPARE(kit.sim().registerValue(0xCA), 0x5A);
        QCOMPARE(kit.sim().registerValue(0xC2), 0x64);
        QCOMPARE(framesOf(writes).value(0), sensorWrite);
        // The acknowledgement runs before the announcement; unacknowledged, the write would hold
        // the queue for five more ticks.
        tick(evk);
        QCOMPARE(framesOf(writes).mid(0, 2), (QList<QByteArray>{sensorWrite, otfWrite}));
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xCD), 0x07, 30000);
        QCOMPARE(replies.count(), 1);
        evk.disconnectDevice();
    }

    void smartDeviceOvenMessages_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("targetTemp"); // -1: not announced
        QTest::addColumn<int>("deviceCtl");  // -1: not announced
        QTest::addColumn<double>("scaleMax");
        QTest::addColumn<int>("configs");
        QTest::newRow("target temperature") << 0 << 0x25 << 37 << -1 << 36.0 << 0;
        QTest::newRow("device control") << 1 << 2 << -1 << 2 << 36.0 << 0;
        QTest::newRow("device value refused") << 1 << 3 << -1 << -1 << 36.0 << 0;
        QTest::newRow("scale maximum") << 4 << 0x30 << -1 << -1 << 48.0 << 1;
    }

    // The kit's OVEN messages, through the parser to the controller. A HOST message closes each
    // row: arriving after the OVEN one on the same path, it shows that the OVEN one is done.
    void smartDeviceOvenMessages()
    {
        QFETCH(int, cmd);
        QFETCH(int, value);
        QFETCH(int, targetTemp);
        QFETCH(int, deviceCtl);
        QFETCH(double, scaleMax);
        QFETCH(int, configs);
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QVERIFY(kit.connect(evk, Link::TCP));
        QTRY_VERIFY_WITH_TIMEOUT(kit.sim().hasTcpClient(), 30000);
        QSignalSpy targets(&evk, &TembraEvk::getTargetTempChanged);
        QSignalSpy controls(&evk, &TembraEvk::getDeviceCtl);
        QSignalSpy sent(&evk, &TembraEvk::_newThermogramProcessorConfigReady);

        kit.sim().sendSmartDeviceMessage(EvkCommand::OVEN, cmd, value);
        kit.sim().sendSmartDeviceMessage(EvkCommand::HOST, 2, 7);
        QTRY_COMPARE_WITH_TIMEOUT(evk.getColorPalette(), ColorPalette::BONE, 30000);

        QCOMPARE(targets.count(), targetTemp < 0 ? 0 : 1);
        if (targetTemp >= 0)
            QCOMPARE(targets.at(0).at(0).toInt(), targetTemp);
        QCOMPARE(controls.count(), deviceCtl < 0 ? 0 : 1);
        if (deviceCtl >= 0)
            QCOMPARE(controls.at(0).at(0).toInt(), deviceCtl);
        QCOMPARE(evk.getScaleRange().second, scaleMax);
        // The palette change sends the settings too, last.
        QCOMPARE(sent.count(), configs + 1);
        if (configs > 0)
            QCOMPARE(sent.at(0).at(0).value<ThermogramProcessorConfig>().scaleMax, scaleMax);
        evk.disconnectDevice();
    }
};

QTEST_GUILESS_MAIN(TestTembraEvkLink)
#include "tst_tembraevklink.moc"
