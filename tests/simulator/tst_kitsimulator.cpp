/*
 * Drives a KitSimulator over a loopback TCP socket and checks what a program's receive path makes
 * of it. Each TCP test starts a simulator on a system-chosen port and connects a TcpClient, whose
 * SerialProcessor parses every arriving chunk. The tests send requests with computed checksums and
 * wait on the parser's signal spies before comparing decoded values, raw bytes, and the
 * simulator's record of registers and received messages. Both ends share this thread, so every
 * wait uses QTRY macros or qWait to keep the event loop running. The scene test needs no socket
 * and checks the generated frames directly.
 */
#include "framelayout.h"
#include "kitsimulator.h"
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "scenegenerator.h"
#include "serialprocessor.h"
#include "thermogram.h"

#include <QtTest>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

using namespace libtembraqt5;
using namespace tembrasim;

namespace {
// Upper bound for every wait. QTRY macros return as soon as their condition holds, so this only
// matters on failure or on a heavily loaded machine.
constexpr int kWaitMs = 30000;

// Builds a complete request with a correct checksum. The simulator echoes register writes in
// exactly this form.
QByteArray request(const char *command, const QByteArray &data)
{
    return MessageBuilder::message(command, data, MessageBuilder::Checksum::COMPUTED);
}

// Fixed identity request, sent as these exact bytes rather than built through request().
const QByteArray kIdentityRequest = "#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX";

// The program's side of a TCP link: a socket on loopback feeding our own receive machine.
struct TcpClient
{
    QTcpSocket socket;
    // Declared before the spies, which take the parser's address when they are constructed.
    SerialProcessor parser;
    QByteArray raw;
    QSignalSpy frames{&parser, &SerialProcessor::newThermogramReady};
    QSignalSpy wregs{&parser, &SerialProcessor::newWREG};
    QSignalSpy rregs{&parser, &SerialProcessor::newRREG};
    QSignalSpy wrses{&parser, &SerialProcessor::newWRSE};
    QSignalSpy rrses{&parser, &SerialProcessor::newRRSE};
    QSignalSpy boards{&parser, &SerialProcessor::tembraTypeChange};
    QSignalSpy smart{&parser, &SerialProcessor::newSmartDeviceControl};
    // Size of each readAll() chunk, in arrival order.
    QList<int> chunkSizes;

    explicit TcpClient(quint16 port)
    {
        // Each chunk is appended to raw before parsing, so raw holds every byte received,
        // including bytes the parser rejects. With the parser as context, the connection ends when
        // the client is destroyed.
        QObject::connect(&socket, &QTcpSocket::readyRead, &parser, [this] {
            const QByteArray chunk = socket.readAll();
            chunkSizes << chunk.size();
            raw += chunk;
            parser.processNewDataPacket(chunk);
        });
        // Connecting is asynchronous, so callers must call waitConnected before relying on the
        // socket.
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    bool waitConnected() { return socket.waitForConnected(kWaitMs); }
    void send(const QByteArray &bytes) { socket.write(bytes); socket.flush(); }
};

// Returns nullptr when the profile name is unknown or listening fails, which callers catch with
// QVERIFY(sim). Port 0 lets the system pick a free port, which tcpPort() reports.
std::unique_ptr<KitSimulator> startSimulator(const QString &profile = QStringLiteral("80x62"), double fps = 200)
{
    auto sim = std::make_unique<KitSimulator>();
    if (!sim->setProfile(profile))
        return nullptr;
    sim->setFps(fps);
    if (!sim->listenTcp(QHostAddress(QHostAddress::LocalHost), 0))
        return nullptr;
    return sim;
}

// Reads the little-endian 16-bit word that starts at byteIndex.
quint16 wordAt(const QByteArray &payload, int byteIndex)
{
    return readUShortLE(payload, byteIndex);
}
} // namespace

class TestKitSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Needed so signal arguments such as ReceivedMessage can be stored in QSignalSpy and read back
    // with value<>().
    void initTestCase() { registerTembraMetaTypes(); }

    // One row per profile: the sensor type and module code expected in the identity reply, the
    // payload size of one frame, and the two board flags the parser reports through
    // tembraTypeChange.
    void identityReplyDecodesPerProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("sensorType");
        QTest::addColumn<QString>("moduleCode");
        QTest::addColumn<int>("payloadBytes");
        QTest::addColumn<bool>("quarvel");
        QTest::addColumn<bool>("vantrel");
        QTest::newRow("80x62") << "80x62" << "04" << "13" << 10240 << false << false;
        QTest::newRow("80x62-plain") << "80x62-plain" << "0A" << "13" << 10240 << false << false;
        QTest::newRow("160x120") << "160x120" << "06" << "28" << 39680 << true << false;
        QTest::newRow("50x50") << "50x50" << "08" << "13" << 5200 << false << true;
        QTest::newRow("50x50-long") << "50x50-long" << "08" << "13" << 5320 << false << false;
    }
    void identityReplyDecodesPerProfile()
    {
        QFETCH(QString, profile);
        QFETCH(QString, sensorType);
        QFETCH(QString, moduleCode);
        QFETCH(int, payloadBytes);
        QFETCH(bool, quarvel);
        QFETCH(bool, vantrel);
        tembratest::LogCapture quiet;
        auto sim = startSimulator(profile);
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());

        client.send(kIdentityRequest);
        QTRY_COMPARE_WITH_TIMEOUT(client.rrses.count(), 1, kWaitMs);
        // The parser delivers the RRSE reply as a list of values, compared here as strings against
        // the first nine expected values.
        const QList<QVariant> a = client.rrses.first();
        const QStringList expected = {moduleCode, "010203040506", "2105", "01", "61", "64", "F6", sensorType, "00"};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(a.at(i).toString(), expected.at(i));
        // The reply is a whole message with the computed checksum of its body.
        QVERIFY(client.raw.startsWith("#0044RRSEBB" + moduleCode.toLatin1() + "E001"));
        // Drops the leading '#' and the four trailing checksum characters. For a 50-byte reply
        // this is mid(1, 45).
        const QByteArray body = client.raw.mid(1, client.raw.size() - 5);
        QCOMPARE(client.raw.right(4), MessageBuilder::checksum(body));

        // The frame size follows the profile, and with it the board marks.
        client.send(request("WREG", "B101"));
        QTRY_COMPARE_WITH_TIMEOUT(client.frames.count(), 1, kWaitMs);
        QCOMPARE(client.frames.first().at(0).toByteArray().size(), payloadBytes);
        QCOMPARE(client.boards.first().at(0).toBool(), quarvel);
        QCOMPARE(client.boards.first().at(1).toBool(), vantrel);
    }

    void registerRequestsAreAnsweredAndStored()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator();
        QVERIFY(sim);
        QCOMPARE(sim->tcpHostPort(), QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort()));
        QSignalSpy noted(sim.get(), &KitSimulator::messageReceived);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());

        client.send(request("WREG", "CA5D"));
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 1, kWaitMs);
        // raw holds only the echo at this point, so byte equality proves the simulator sent
        // nothing else.
        QCOMPARE(client.raw, request("WREG", "CA5D")); // echoed with a correct checksum
        QCOMPARE(sim->registerValue(0xCA), 0x5D);

        client.send(request("RREG", "CA"));
        QTRY_COMPARE_WITH_TIMEOUT(client.rregs.count(), 1, kWaitMs);
        QCOMPARE(client.rregs.first().at(0).toInt(), 0x5D);
        // B2 was never written, so 0x21 is the value the simulator starts with.
        client.send(request("RREG", "B2"));
        QTRY_COMPARE_WITH_TIMEOUT(client.rregs.count(), 2, kWaitMs);
        QCOMPARE(client.rregs.at(1).at(0).toInt(), 0x21);

        // One WRSE message writes four register/value pairs. The value written to B4 becomes the
        // frame divider.
        client.send("#001AWRSEB403CA61C25DCB11FFXXXX");
        QTRY_COMPARE_WITH_TIMEOUT(client.wrses.count(), 1, kWaitMs);
        QCOMPARE(sim->registerValue(0xB4), 0x03);
        QCOMPARE(sim->registerValue(0xCA), 0x61);
        QCOMPARE(sim->registerValue(0xC2), 0x5D);
        QCOMPARE(sim->registerValue(0xCB), 0x11);
        QCOMPARE(sim->divider(), 3);

        // A short register list gets one group per register, in order.
        client.raw.clear();
        client.send("#0012RRSEB9CAC2CBFFXXXX");
        // Waits until the reply's four checksum characters end the stream, so the whole message
        // has arrived before the byte comparison.
        QTRY_VERIFY_WITH_TIMEOUT(client.raw.endsWith(request("RRSE", "B901CA61C25DCB11").right(4)), kWaitMs);
        QCOMPARE(client.raw, request("RRSE", "B901CA61C25DCB11"));

        // Every message is noted in order with rising monotonic times.
        const QVector<ReceivedMessage> got = sim->receivedMessages();
        // Five messages: WREG, two RREGs, WRSE and RRSE.
        QCOMPARE(got.size(), 5);
        QCOMPARE(got.at(0).command, EvkCommand::WREG);
        QCOMPARE(got.at(0).data, QByteArray("CA5D"));
        QCOMPARE(got.at(3).command, EvkCommand::WRSE);
        QCOMPARE(got.at(3).data, QByteArray("B403CA61C25DCB11FF"));
        for (int i = 1; i < got.size(); ++i)
            QVERIFY(got.at(i).tNs >= got.at(i - 1).tNs);
        QCOMPARE(sim->receivedMessages(EvkCommand::RREG).size(), 2);
        QCOMPARE(noted.count(), 5);
        // The third noted message is the RREG for B2.
        QCOMPARE(noted.at(2).at(0).value<ReceivedMessage>().data, QByteArray("B2"));
        QVERIFY(sim->receivedBytes().startsWith(request("WREG", "CA5D") + request("RREG", "CA")));

        // Bytes that make no message are kept as they came.
        sim->clearReceivedBytes();
        // The explicit length of 19 keeps the embedded NUL and the bytes after it. The RRAL
        // message behind the noise must still be recognised.
        client.send(QByteArray("noise\0#0008RRAL01F9", 19));
        QTRY_COMPARE_WITH_TIMEOUT(sim->receivedBytes(), QByteArray("noise\0#0008RRAL01F9", 19), kWaitMs);
        QCOMPARE(sim->receivedMessages().last().command, EvkCommand::RRAL);
    }

    void streamingStartsStopsAndSendsSingleFrames()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("80x62"), 200);
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());

        client.send(request("WREG", "B101"));
        QTRY_COMPARE_WITH_TIMEOUT(client.frames.count(), 1, kWaitMs);
        QCOMPARE(client.wregs.count(), 1);
        QVERIFY(client.raw.startsWith(request("WREG", "B101"))); // the acknowledgement comes first
        // The single-frame request clears itself: the register reads back 0 afterwards.
        QCOMPARE(sim->registerValue(0xB1), 0x00);
        // 50 ms is ten periods at 200 fps, enough for extra frames to show if B101 had started a
        // stream.
        QTest::qWait(50);
        QCOMPARE(client.frames.count(), 1); // one frame only

        // B103 streams continuously until B100 stops it.
        client.send(request("WREG", "B103"));
        QTRY_VERIFY_WITH_TIMEOUT(client.frames.count() >= 6, kWaitMs);
        QVERIFY(sim->isStreaming());
        client.send(request("WREG", "B100"));
        // Three WREG acks by now: B101, B103 and B100.
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 3, kWaitMs);
        // Gives a frame already in flight time to land before the count is taken.
        QTest::qWait(30);
        const int afterStop = client.frames.count();
        QTest::qWait(100);
        QCOMPARE(client.frames.count(), afterStop);

        // Stopped at a frame boundary: the stream is whole messages, and frames count up.
        int framedBytes = 3 * request("WREG", "B101").size();
        for (int i = 0; i < client.frames.count(); ++i) {
            const QByteArray payload = client.frames.at(i).at(0).toByteArray();
            framedBytes += payload.size() + 13;
            // The word at byte 160 counts frames from zero, with no gap between the single frame
            // and the streamed ones.
            QCOMPARE(int(wordAt(payload, 160)), i);
        }
        QCOMPARE(client.raw.size(), framedBytes);
        QCOMPARE(sim->framesSent(), client.frames.count());
    }

    void dividerDividesTheFrameRate()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("50x50"), 250);
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        // 250 fps gives a 4 ms period. A divider of 8 stretches it to 32 ms.
        QCOMPARE(sim->framePeriodMs(), 4.0);
        client.send(request("WREG", "B408"));
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 1, kWaitMs);
        QCOMPARE(sim->framePeriodMs(), 32.0);

        // Counts the frames while the given number arrive, from the arrival of a first one. A
        // loaded machine can only stretch the schedule, so the check is an upper bound: never
        // more frames than the divided period allows (one may come at once to catch up, one
        // may be on its way already, and a late first arrival shortens the window by up to a
        // quarter). An ignored divider sends eight times as many and still breaks it.
        auto withinSchedule = [&](int frames, double periodMs) {
            // Nested loop that runs until the target count is reached or the 60 s guard fires.
            QEventLoop loop;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            // The first phase waits for one new frame, so that timing starts at an arrival rather
            // than mid-period.
            int target = client.frames.count() + 1;
            QElapsedTimer timer;
            // Queued, so it runs after the directly connected spy has counted the frame. Using the
            // loop as context removes the connection when the lambda returns.
            QObject::connect(&client.parser, &SerialProcessor::newThermogramReady, &loop, [&] {
                if (client.frames.count() >= target)
                    loop.quit();
            }, Qt::QueuedConnection);
            guard.start(60000);
            loop.exec();
            timer.start();
            const int first = client.frames.count();
            if (first < target)
                return QStringLiteral("no frame");
            target = first + frames;
            guard.start(60000);
            loop.exec();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const int got = client.frames.count() - first;
            if (got < frames)
                return QStringLiteral("only %1 frames").arg(got);
            // Example: 8 frames at 32 ms take at least about 224 ms, giving a bound of
            // 1.25*224/32+2 = 10.75, which passes. If the divider were ignored, 8 frames would
            // arrive in about 32 ms, giving a bound of 3.25, which fails.
            if (got > 1.25 * ms / periodMs + 2)
                return QStringLiteral("%1 frames in %2 ms at a period of %3 ms").arg(got).arg(ms).arg(periodMs);
            return QString();
        };
        client.send(request("WREG", "B103"));
        QTRY_VERIFY_WITH_TIMEOUT(client.frames.count() >= 1, kWaitMs);
        const QString slow = withinSchedule(8, 32.0);
        QVERIFY2(slow.isEmpty(), qPrintable(slow));
        // B401 sets the divider back to 1. This is the third WREG ack, after B408 and B103.
        client.send(request("WREG", "B401"));
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 3, kWaitMs);
        QCOMPARE(sim->framePeriodMs(), 4.0);
        const QString fast = withinSchedule(16, 4.0);
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
    }

    void sceneHoldsWhatTheProcessingLooksFor_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("80x62") << "80x62";
        QTest::newRow("160x120") << "160x120";
        QTest::newRow("50x50") << "50x50";
        QTest::newRow("50x50-long") << "50x50-long";
    }
    void sceneHoldsWhatTheProcessingLooksFor()
    {
        QFETCH(QString, profile);
        KitProfile kit;
        QVERIFY(KitProfile::byName(profile, &kit));
        // The layout is found from the payload size alone, so each profile's size must map to its
        // own layout.
        const FrameLayout *layout = frameLayoutForPayloadSize(kit.payloadBytes);
        QVERIFY(layout);
        SceneGenerator scene(*layout, 7);
        // Same layout and seed 7 as scene.
        SceneGenerator twin(*layout, 7);
        const QByteArray first = scene.nextPayload();
        QCOMPARE(twin.nextPayload(), first); // same seed, same frames
        QByteArray payload;
        // Forty more calls make the last payload the 41st, whose first header word reads 40.
        for (int i = 0; i < 40; ++i)
            payload = scene.nextPayload();
        QCOMPARE(payload.size(), kit.payloadBytes);
        // The frame data must contain a '#' byte, the character that begins messages, so receivers
        // meet it inside frame data.
        QVERIFY(payload.contains('#'));

        const Thermogram<ushort> frame(payload);
        QCOMPARE(int(frame.width), layout->columns);
        QCOMPARE(frame.firstHeaderWord, 40);
        QCOMPARE(int(frame.header.at(1)), 33000);
        QVERIFY(qAbs(int(frame.header.at(2)) - 30315) <= 30);

        const int w = layout->columns;
        auto at = [&](const QPoint &p) { return int(frame.data.at(size_t(p.y() * w + p.x()))); };
        // Pixels are sorted into three value bands. Values outside all bands, such as the dead
        // pixels, are counted in none.
        int background = 0, backgroundSum = 0, blob = 0, disc = 0;
        std::vector<int> plain;
        for (size_t i = 0; i < frame.data.size(); ++i) {
            const int v = frame.data[i];
            if (v >= 3062 && v <= 3082)
                ++blob;
            else if (v >= 3222 && v <= 3242)
                ++disc;
            else if (v >= 2930 && v <= 2975) {
                ++background;
                backgroundSum += v;
                plain.push_back(v);
            }
        }
        // The blob size is bounded on both sides, so both a missing blob and one that floods the
        // frame fail.
        QVERIFY2(blob >= 15 && blob <= 300, qPrintable(QString::number(blob)));
        QVERIFY(disc >= 20);
        QVERIFY(background > int(frame.data.size()) / 2);
        QVERIFY(qAbs(backgroundSum / background - 2952) <= 5);
        QCOMPARE(at(scene.hotDeadPixel()), int(SceneGenerator::HOT_DEAD_DK));
        QCOMPARE(at(scene.coldDeadPixel()), int(SceneGenerator::COLD_DEAD_DK));
        // The disc centres at frames 0 and 40 must be more than half a pixel apart.
        QVERIFY(QLineF(scene.discCentre(0), scene.discCentre(40)).length() > 0.5); // it moves

        // Noise: neighbouring background pixels differ by about 1.5 * sqrt(2) dK.
        double sq = 0;
        int n = 0;
        for (size_t i = 1; i < frame.data.size(); ++i) {
            const int a = frame.data[i - 1], b = frame.data[i];
            // i % w is zero at the start of a row, which skips pairs that straddle a row end and
            // are not neighbours.
            if (a > 2930 && a < 2975 && b > 2930 && b < 2975 && i % size_t(w)) {
                sq += double(a - b) * (a - b);
                ++n;
            }
        }
        // The difference of two independent samples has variance 2σ², so half the mean square is
        // σ². For example, a mean square of 4.5 gives σ = 1.5.
        const double sigma = std::sqrt(sq / n / 2);
        QVERIFY2(sigma > 1.0 && sigma < 2.5, qPrintable(QString::number(sigma)));
    }

    void smartDeviceMessagesReachTheProgram()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator();
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        // The client side connects before the simulator accepts the socket. Waiting for
        // hasTcpClient ensures the messages below have a client to go to.
        QTRY_VERIFY_WITH_TIMEOUT(sim->hasTcpClient(), kWaitMs);
        sim->sendSmartDeviceMessage(EvkCommand::OVEN, 0x01, 0x25);
        sim->sendSmartDeviceMessage(EvkCommand::HOST, 0x02, 0xFF);
        QTRY_COMPARE_WITH_TIMEOUT(client.smart.count(), 2, kWaitMs);
        // The first argument is the data as hex text. The next two are the decoded values.
        QCOMPARE(client.smart.at(0).at(0).toByteArray(), QByteArray("0125"));
        QCOMPARE(client.smart.at(0).at(1).toInt(), 1);
        QCOMPARE(client.smart.at(0).at(2).toInt(), 0x25);
        QCOMPARE(client.smart.at(1).at(1).toInt(), 2);
        QCOMPARE(client.smart.at(1).at(2).toInt(), 0xFF);
        QVERIFY(client.raw.startsWith("#000COVEN0125"));

        // sendFrames sends frames on request from the simulator's side, without any register
        // write.
        sim->sendFrames(3);
        QTRY_COMPARE_WITH_TIMEOUT(client.frames.count(), 3, kWaitMs);
    }

    // A second client is closed at once, so it sees the kit is taken instead of waiting unserved;
    // once the first has left, the next one is served.
    void oneTcpClientAtATime()
    {
        tembratest::LogCapture log;
        auto sim = startSimulator();
        QVERIFY(sim);
        // Counts only served clients, so it stays at 1 while the second clients are refused.
        QSignalSpy connections(sim.get(), &KitSimulator::tcpClientConnected);
        auto first = std::make_unique<TcpClient>(sim->tcpPort());
        QVERIFY(first->waitConnected());
        QTRY_VERIFY_WITH_TIMEOUT(sim->hasTcpClient(), kWaitMs);
        for (int i = 0; i < 2; ++i) {
            TcpClient second(sim->tcpPort());
            QVERIFY(second.waitConnected()); // the system takes it before the kit sees it
            // The refused client's local port identifies it in the expected log line.
            const quint16 secondPort = second.socket.localPort();
            // A request on the refused connection must never be acknowledged.
            second.send(request("WREG", "B901"));
            QTRY_VERIFY_WITH_TIMEOUT(second.socket.state() == QAbstractSocket::UnconnectedState, kWaitMs);
            QCOMPARE(second.wregs.count(), 0);
            const QString refused = QStringLiteral("[KitSimulator::refuseTcpClients] Refused TCP client 127.0.0.1:%1: "
                                                   "127.0.0.1:%2 is connected.")
                                        .arg(secondPort)
                                        .arg(first->socket.localPort());
            QTRY_VERIFY2_WITH_TIMEOUT(log.contains(refused), qPrintable(log.lines().join('\n')), kWaitMs);
        }
        // The first client is still served after the refusals.
        first->send(request("WREG", "B902"));
        QTRY_COMPARE_WITH_TIMEOUT(first->wregs.count(), 1, kWaitMs);
        QCOMPARE(sim->registerValue(0xB9), 0x02);
        QCOMPARE(connections.count(), 1);

        // A client that leaves and comes straight back is served again.
        first.reset();
        TcpClient next(sim->tcpPort());
        QVERIFY(next.waitConnected());
        next.send(request("WREG", "B903"));
        QTRY_COMPARE_WITH_TIMEOUT(next.wregs.count(), 1, kWaitMs);
        QCOMPARE(sim->registerValue(0xB9), 0x03);
        QCOMPARE(connections.count(), 2);
        // One refusal for each pass of the loop above.
        QCOMPARE(log.count(QStringLiteral("Refused TCP client")), 2);
    }
};

// QCoreApplication without a GUI is enough for sockets and timers.
QTEST_GUILESS_MAIN(TestKitSimulator)
#include "tst_kitsimulator.moc"
