/*
 * Runs a KitSimulator behind a real transport, over a pseudo-terminal or a loopback TCP link, and
 * checks what the parser wired behind that transport produces. framedLinkTo builds the transport
 * for the chosen link. Chain owns the parser and the transport's worker thread, routes chunks into
 * the parser and sends identity replies and board flags back to the device. It also counts or
 * stores what the parser emits. Each test opens the device before building a Chain, writes
 * commands through the worker, and then waits on the Chain's counters and lists.
 */
#include "kitsimulator.h"
#include "logcapture.h"
#include "loopbacksocket.h"
#include "metatypes.h"
#include "serialprocessor.h"
#include "tembraevkport.h"
#include "tembraevksocket.h"
#include "transportthread.h"

#include <QtTest>

using namespace libtembraqt5;
using tembrasim::KitSimulator;
using tembratest::LogCapture;
using tembratest::loopbackSocket;
using tembratest::TransportThread;

namespace {

// Commands written to the kit; streamAndStop checks that kStop reaches the simulator as a WREG
// whose data is "B100".
const QByteArray kIdentityRequest("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
const QByteArray kSingleFrame("#000CWREGB10102DC");
const QByteArray kContinuous("#000CWREGB10302DE");
const QByteArray kStop("#000CWREGB10002DB");

// A transport in its own thread with a parser behind it, wired as the controller wires them:
// chunks to the parser, identity replies and board flags back to the transport.
class Chain : public QObject
{
public:
    // Members are built in declaration order, so the parser exists before the worker takes the
    // device, and all connections are made afterwards from the test's thread.
    explicit Chain(TembraDevice *device) : mDevice(device), mWorker(device)
    {
        connect(device, &TembraDevice::dataPacketReady, &mParser, &SerialProcessor::processNewDataPacket);
        connect(&mParser, &SerialProcessor::newRRSE, device, &TembraDevice::readingTembraInfoRRSE);
        connect(&mParser, &SerialProcessor::tembraTypeChange, device, &TembraDevice::setBoardFlags);
        // Counted so a test can wait for exactly one decoded identity reply.
        connect(device, &TembraDevice::tembraInfoReady, this, [this] { ++mInfoReady; });
        // Raw payload and decoded image are appended together, so index i in both lists describes
        // the same frame.
        connect(&mParser, &SerialProcessor::newThermogramReady, this,
                [this](const QByteArray &raw, const Thermogram<ushort> &img) {
                    mPayloads.append(raw);
                    mFrames.append(img);
                });
        connect(&mParser, &SerialProcessor::newWREG, this, [this] { ++mWregReplies; });
    }

    TembraDevice *mDevice;
    SerialProcessor mParser;
    TransportThread mWorker;
    // The lambdas have this Chain as their context, so they run in the test's thread, where the
    // QTRY loops read these counters and lists.
    int mInfoReady = 0;
    int mWregReplies = 0;
    QList<QByteArray> mPayloads;
    QList<Thermogram<ushort>> mFrames;
};

// A transport to the simulator over its pty or its TCP port, with framed messages; null if the
// simulator could not open that link.
TembraDevice *framedLinkTo(KitSimulator &sim, bool overSerial)
{
    // The simulator must open its pty first; the port only gets the device name and is opened by
    // the caller.
    if (overSerial) {
        if (!sim.openPty())
            return nullptr;
        auto *port = new TembraEvkPort;
        port->setPortName(sim.ptyDevicePath());
        return port;
    }
    // The second argument, true here and false in bareFramesFromKit, tells the socket whether the
    // kit sends framed messages.
    if (!sim.listenTcp())
        return nullptr;
    return loopbackSocket(sim.tcpPort(), true);
}

} // namespace

class TestTransportSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    // Each kit's identity reply decodes into its module, and the board flags then follow the
    // frame size once a frame arrives.
    void identityOfEachProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("overSerial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("quarvel");
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<bool>("frameQuarvel");
        QTest::addColumn<bool>("frameVantrel");

        // The rows pair identity flags with flags after the first frame; for example, "50x50-long"
        // reports vantrel from its identity, but both flags are false once its 50-wide frame
        // arrives.
        QTest::newRow("80x62 tcp") << "80x62" << false << "VK3310LA1 | " << 1 << false << true << false << 80
                                   << false << false;
        QTest::newRow("80x62 serial") << "80x62" << true << "VK3310LA1 | " << 1 << false << true << false << 80
                                      << false << false;
        QTest::newRow("80x62-plain") << "80x62-plain" << false << "" << 9 << false << false << false << 80
                                     << false << false;
        QTest::newRow("160x120 tcp") << "160x120" << false << "VK3320LA1 | " << 7 << true << false << false
                                     << 160 << true << false;
        QTest::newRow("160x120 serial") << "160x120" << true << "VK3320LA1 | " << 7 << true << false << false
                                        << 160 << true << false;
        QTest::newRow("50x50") << "50x50" << false << "VK3330LA1 | " << 1 << false << true << false << 50 << false
                               << true;
        QTest::newRow("50x50-long") << "50x50-long" << true << "VK3330LA1 | " << 1 << false << true << false << 50
                                    << false << false;
    }

    void identityOfEachProfile()
    {
        QFETCH(QString, profile);
        QFETCH(bool, overSerial);
        QFETCH(QString, name);
        QFETCH(int, variant);
        QFETCH(bool, quarvel);
        QFETCH(bool, vantrel);
        QFETCH(bool, unknown);
        QFETCH(int, frameWidth);
        QFETCH(bool, frameQuarvel);
        QFETCH(bool, frameVantrel);

        // Captures the transport's log lines so the run stays quiet; other tests also search them
        // for parse errors.
        LogCapture quiet;
        KitSimulator sim;
        QVERIFY(sim.setProfile(profile));
        TembraDevice *device = framedLinkTo(sim, overSerial);
        QVERIFY(device);
        QVERIFY(device->open());
        Chain chain(device);

        // The identity request goes first, and the test waits until the device has emitted
        // tembraInfoReady exactly once.
        chain.mWorker.write(kIdentityRequest);
        QTRY_COMPARE_WITH_TIMEOUT(chain.mInfoReady, 1, 30000);
        const TembraDeviceInfo info = device->snapshot();
        QCOMPARE(info.mModuleName, name);
        QCOMPARE(info.mModuleVariant, variant);
        QCOMPARE(device->isQuarvel(), quarvel);
        QCOMPARE(device->isVantrel(), vantrel);
        QCOMPARE(device->isUnknownModule(), unknown);
        QCOMPARE(info.mSerialNumber, QStringLiteral("SN010203040506"));
        QCOMPARE(info.mFirmwareVersion, QStringLiteral("2.1.5"));
        QCOMPARE(info.mDefaultGain, 1);
        QCOMPARE(info.mDefaultEmissivity, 97);
        QCOMPARE(info.mDefaultSensitivity, 100);
        QCOMPARE(info.mDefaultTempOffset, -10);
        QCOMPARE(info.mDefaultOtf, 0);

        // The board flags come back to the device through a queued tembraTypeChange, so they are
        // polled rather than compared right after the frame.
        chain.mWorker.write(kSingleFrame);
        QTRY_COMPARE_WITH_TIMEOUT(chain.mFrames.size(), 1, 30000);
        QCOMPARE(int(chain.mFrames.first().width), frameWidth);
        QTRY_COMPARE_WITH_TIMEOUT(device->isQuarvel(), frameQuarvel, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(device->isVantrel(), frameVantrel, 30000);
        // The identity request reached the simulator once, so the worker's write was not repeated.
        QCOMPARE(sim.receivedMessages(EvkCommand::RRSE).size(), 1);
    }

    // Streaming over both transports, then the stop frame through write-and-close.
    void streamAndStop_data()
    {
        QTest::addColumn<bool>("overSerial");
        QTest::newRow("tcp") << false;
        QTest::newRow("serial") << true;
    }

    void streamAndStop()
    {
        QFETCH(bool, overSerial);
        LogCapture quiet;
        KitSimulator sim;
        QVERIFY(sim.setProfile("160x120"));
        // A high frame rate makes the five frames arrive quickly.
        sim.setFps(200);
        TembraDevice *device = framedLinkTo(sim, overSerial);
        QVERIFY(device);
        QVERIFY(device->open());
        Chain chain(device);

        chain.mWorker.write(kContinuous);
        QTRY_VERIFY_WITH_TIMEOUT(chain.mFrames.size() >= 5, 30000);
        QVERIFY(sim.isStreaming());
        QVERIFY(chain.mWregReplies >= 1);
        // In order and whole; the kit may skip frames when the reader falls behind.
        for (int i = 1; i < chain.mFrames.size(); ++i) {
            // A strictly rising first header word allows skipped frames but catches repeats and
            // reordering; every payload must have this profile's fixed size.
            QVERIFY(chain.mFrames.at(i).firstHeaderWord > chain.mFrames.at(i - 1).firstHeaderWord);
            QCOMPARE(chain.mPayloads.at(i).size(), 39680);
        }
        QVERIFY(!quiet.contains("Parsed bad command"));
        QVERIFY(!quiet.contains("Length Parse Error"));

        // writeAndClose returns only after the transport has closed, so isOpen is checked at once,
        // while the simulator's stop is polled.
        chain.mWorker.writeAndClose(kStop);
        QVERIFY(!device->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!sim.isStreaming(), 30000);
        // Two WREG messages: kContinuous to start the stream and kStop to end it.
        QCOMPARE(sim.receivedMessages(EvkCommand::WREG).size(), 2);
        QCOMPARE(sim.receivedMessages(EvkCommand::WREG).last().data, QByteArray("B100"));
    }

    // A kit that streams bare frames over TCP: every frame arrives whole, however the kit
    // cuts its writes.
    void bareFramesFromKit_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("bare") << false;
        QTest::newRow("bare, split writes") << true;
    }

    void bareFramesFromKit()
    {
        QFETCH(bool, split);
        LogCapture quiet;
        KitSimulator sim;
        QVERIFY(sim.setProfile("80x62"));
        // bare makes the kit send frames without message framing; split makes it cut its writes
        // into pieces.
        tembrasim::SimFaults faults;
        faults.bare = true;
        faults.split = split;
        sim.setFaults(faults);
        QVERIFY(sim.listenTcp());
        // Opened with false, so the socket frames the bare frames itself before they reach the
        // parser.
        TembraDevice *device = loopbackSocket(sim.tcpPort(), false);
        QVERIFY(device->open());
        Chain chain(device);
        // The test waits until the simulator has the client, so the frames sent next have a
        // receiver.
        QTRY_VERIFY_WITH_TIMEOUT(sim.hasTcpClient(), 30000);

        // Bursts small enough that the kit drops none of them.
        sim.sendFrames(3);
        QTRY_COMPARE_WITH_TIMEOUT(chain.mFrames.size(), 3, 30000);
        sim.sendFrames(3);
        QTRY_COMPARE_WITH_TIMEOUT(chain.mFrames.size(), 6, 30000);
        QCOMPARE(sim.framesSent(), 6);
        // In this test no frames may be dropped, so each frame's first header word is exactly one
        // more than the previous one.
        for (int i = 0; i < chain.mFrames.size(); ++i) {
            QCOMPARE(chain.mPayloads.at(i).size(), 10240);
            QVERIFY(chain.mPayloads.at(i).startsWith(QByteArray(160, '0')));
            QCOMPARE(int(chain.mFrames.at(i).width), 80);
            QCOMPARE(int(chain.mFrames.at(i).height), 62);
            if (i > 0)
                QCOMPARE(chain.mFrames.at(i).firstHeaderWord, chain.mFrames.at(i - 1).firstHeaderWord + 1);
        }
        QVERIFY(!quiet.contains("Parsed bad command"));
        QVERIFY(!quiet.contains("Length Parse Error"));
    }
};

QTEST_GUILESS_MAIN(TestTransportSimulator)
#include "tst_transportsimulator.moc"
