/*
 * Runs the KitSimulator with injected faults and checks how each fault shows on the wire and in
 * the parser. startSimulator parses a comma-separated fault list into SimFaults, applies it, fixes
 * the seed at 5 and listens on a system-chosen loopback port. A SceneGenerator seeded with 5 can
 * therefore rebuild the exact frames the simulator sent. The TCP tests read through a
 * SerialProcessor as a program would. The HTTP test speaks raw HTTP to the simulator's information
 * server.
 */
#include "framelayout.h"
#include "kitsimulator.h"
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "scenegenerator.h"
#include "serialprocessor.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace libtembraqt5;
using namespace tembrasim;

namespace {
constexpr int kWaitMs = 30000;
const QByteArray kIdentityRequest = "#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX";

QByteArray request(const char *command, const QByteArray &data)
{
    return MessageBuilder::message(command, data, MessageBuilder::Checksum::COMPUTED);
}

struct TcpClient
{
    QTcpSocket socket;
    SerialProcessor parser;
    QByteArray raw;
    // Number of readAll() chunks, used to show that writes arrive split.
    int chunks = 0;
    QSignalSpy frames{&parser, &SerialProcessor::newThermogramReady};
    QSignalSpy wregs{&parser, &SerialProcessor::newWREG};
    QSignalSpy rregs{&parser, &SerialProcessor::newRREG};
    QSignalSpy rrses{&parser, &SerialProcessor::newRRSE};

    explicit TcpClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &parser, [this] {
            const QByteArray chunk = socket.readAll();
            ++chunks;
            raw += chunk;
            parser.processNewDataPacket(chunk);
        });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    bool waitConnected() { return socket.waitForConnected(kWaitMs); }
    void send(const QByteArray &bytes) { socket.write(bytes); socket.flush(); }
};

// Returns nullptr when the list fails to parse or listening fails. Without setProfile, the
// simulator sends the 10240-byte payloads the tests below expect.
std::unique_ptr<KitSimulator> startSimulator(const QString &faultList)
{
    auto sim = std::make_unique<KitSimulator>();
    SimFaults faults;
    if (!SimFaults::parse(faultList, &faults))
        return nullptr;
    sim->setFaults(faults);
    sim->setFps(200);
    // Matched by the seed-5 twin generators in the tests below.
    sim->setSeed(5);
    if (!sim->listenTcp(QHostAddress(QHostAddress::LocalHost), 0))
        return nullptr;
    return sim;
}

} // namespace

class TestSimulatorFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void faultListParses()
    {
        SimFaults f;
        // Names are separated by commas, spaces around them are tolerated, and slow takes
        // milliseconds after a colon.
        QVERIFY(SimFaults::parse(QStringLiteral("silent,slow:250, split,bare,http-huge"), &f));
        QVERIFY(f.silent && f.split && f.bare && f.httpHuge);
        QCOMPARE(f.slowMs, 250);
        QVERIFY(!f.garbage && !f.shortReplies && !f.badFrameSize && !f.httpStall && !f.httpBadJson);
        QString error;
        // An unknown name fails the parse and is reported through error.
        QVERIFY(!SimFaults::parse(QStringLiteral("split,loud"), &f, &error));
        QCOMPARE(error, QStringLiteral("loud"));
        QVERIFY(!SimFaults::parse(QStringLiteral("slow:soon"), &f, &error));
        // An empty list parses and clears faults left in f by earlier parses, so split is false
        // again.
        QVERIFY(SimFaults::parse(QString(), &f));
        QVERIFY(!f.split);
    }

    void silentKitActsButNeverReplies()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("silent"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        // Three requests in one write. The stream starts and all three are recorded, but no reply
        // of any kind comes back.
        client.send(request("WREG", "B103") + request("RREG", "B2") + kIdentityRequest);
        QTRY_VERIFY_WITH_TIMEOUT(client.frames.count() >= 3, kWaitMs);
        QCOMPARE(sim->receivedMessages().size(), 3);
        QCOMPARE(client.wregs.count() + client.rregs.count() + client.rrses.count(), 0);
    }

    void slowKitRepliesLateInOrder()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("slow:150"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        QElapsedTimer timer;
        timer.start();
        client.send(request("WREG", "CA10") + request("RREG", "CA"));
        QTRY_COMPARE_WITH_TIMEOUT(client.rregs.count(), 1, kWaitMs);
        // 140 ms against a 150 ms delay leaves 10 ms of slack for timer granularity.
        QVERIFY2(timer.elapsed() >= 140, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(client.wregs.count(), 1);
        // Replies are delayed, but the requests are still handled in arrival order.
        QCOMPARE(client.rregs.first().at(0).toInt(), 0x10); // the write was done before the read
        QVERIFY(client.raw.startsWith("#000CWREG"));
    }

    void shortRepliesAreRejectedByTheParser()
    {
        tembratest::LogCapture log;
        auto sim = startSimulator(QStringLiteral("short-replies"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        // The WREG goes last as a marker. Its echo still parses, and it arrives after the
        // shortened replies.
        client.send(request("RREG", "B2") + kIdentityRequest + request("WREG", "B901"));
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 1, kWaitMs);
        QCOMPARE(client.rregs.count(), 0);
        QCOMPARE(client.rrses.count(), 0);
        QVERIFY(log.contains(QStringLiteral("Wrong length for RREG")));
        QVERIFY(log.contains(QStringLiteral("Wrong length for RRSE")));
        QVERIFY(client.raw.startsWith("#0009RREG2")); // one character short
    }

    void badFrameSizeSpoilsEveryFourthFrame()
    {
        tembratest::LogCapture log;
        auto sim = startSimulator(QStringLiteral("bad-frame-size"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        QTRY_VERIFY_WITH_TIMEOUT(sim->hasTcpClient(), kWaitMs);
        // Eight frames with every fourth spoiled: frames 4 and 8 are lost and 6 remain.
        sim->sendFrames(8);
        client.send(request("WREG", "B901")); // a marker behind the frames
        QTRY_COMPARE_WITH_TIMEOUT(client.wregs.count(), 1, kWaitMs);
        // Replies follow the frames in order, so once the marker's ack is parsed, all eight frames
        // have been too.
        QCOMPARE(client.frames.count(), 6);
        // Each spoiled frame is logged once, and the parser carries on with the next.
        QCOMPARE(log.count(QStringLiteral("Got empty thermogram after parsing!")), 2);
        for (int i = 0; i < client.frames.count(); ++i)
            QCOMPARE(client.frames.at(i).at(0).toByteArray().size(), 10240);
    }

    void garbageBetweenMessagesIsSkipped()
    {
        tembratest::LogCapture log;
        auto sim = startSimulator(QStringLiteral("garbage"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        QTRY_VERIFY_WITH_TIMEOUT(sim->hasTcpClient(), kWaitMs);
        sim->sendFrames(10);
        for (int i = 0; i < 10; ++i)
            client.send(request("RREG", "B3"));
        QTRY_COMPARE_WITH_TIMEOUT(client.rregs.count(), 10, kWaitMs);
        QCOMPARE(client.frames.count(), 10);
        // Size of a clean stream: ten frames of 10240 payload bytes plus 13 framing bytes, and ten
        // RREG replies. RREG with "05" has the same length as any one-byte reply.
        const int framedBytes = 10 * (10240 + 13) + 10 * request("RREG", "05").size();
        QVERIFY(client.raw.size() > framedBytes); // there was noise, and it cost nothing:
        // No log line from processNewDataPacket means the noise was skipped without complaint.
        QVERIFY(!log.contains(QStringLiteral("[SerialProcessor::processNewDataPacket]")));
        const FrameLayout *layout = frameLayoutForPayloadSize(10240);
        // Every frame must still match the seed-5 scene byte for byte.
        SceneGenerator twin(*layout, 5);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(client.frames.at(i).at(0).toByteArray(), twin.nextPayload());
    }

    void splitWritesArriveInManyChunks()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("split"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        QTRY_VERIFY_WITH_TIMEOUT(sim->hasTcpClient(), kWaitMs);
        sim->sendFrames(2);
        client.send(kIdentityRequest);
        QTRY_COMPARE_WITH_TIMEOUT(client.rrses.count(), 1, kWaitMs);
        QCOMPARE(client.frames.count(), 2);
        // At least 20 chunks for two frames and one reply. The payload comparisons below show
        // reassembly loses nothing.
        QVERIFY2(client.chunks >= 20, qPrintable(QString::number(client.chunks)));
        const FrameLayout *layout = frameLayoutForPayloadSize(10240);
        SceneGenerator twin(*layout, 5);
        QCOMPARE(client.frames.at(0).at(0).toByteArray(), twin.nextPayload());
        QCOMPARE(client.frames.at(1).at(0).toByteArray(), twin.nextPayload());
    }

    void bareFramesCarryNoFraming()
    {
        tembratest::LogCapture quiet;
        auto sim = startSimulator(QStringLiteral("bare"));
        QVERIFY(sim);
        TcpClient client(sim->tcpPort());
        QVERIFY(client.waitConnected());
        client.send(request("WREG", "B103"));
        // 10080 is 10240 minus each payload's leading 160 bytes. This waits for at least three
        // frames.
        QTRY_VERIFY_WITH_TIMEOUT(client.raw.size() >= 3 * 10080, kWaitMs);
        client.send(request("WREG", "B100"));
        QTRY_VERIFY_WITH_TIMEOUT(!sim->isStreaming(), kWaitMs);
        // Consecutive 10080-byte frames: the header row and the pixel rows, no leading row. The
        // last one may still be on its way when streaming stops.
        QTRY_COMPARE_WITH_TIMEOUT(client.raw.size() % 10080, 0, kWaitMs);
        // Without framing the parser recognises nothing. Together with the size check above, the
        // stream must hold only frame bytes.
        QCOMPARE(client.wregs.count() + client.frames.count(), 0);
        const FrameLayout *layout = frameLayoutForPayloadSize(10240);
        SceneGenerator twin(*layout, 5);
        for (int i = 0; i < client.raw.size() / 10080; ++i)
            QCOMPARE(client.raw.mid(i * 10080, 10080), twin.nextPayload().mid(160));
    }

    // Columns: fault list, requested path, expected start of the status line, whether the body is
    // valid JSON, and minimum body size. An empty status means no reply is expected.
    void informationDocument_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("json");
        QTest::addColumn<int>("minBody");
        QTest::newRow("plain") << "" << QByteArray("/info") << QByteArray("HTTP/1.1 200 OK") << true << 10;
        QTest::newRow("other path") << "" << QByteArray("/") << QByteArray("HTTP/1.1 404") << false << 1;
        QTest::newRow("http-badjson") << "http-badjson" << QByteArray("/info") << QByteArray("HTTP/1.1 200 OK")
                                      << false << 10;
        QTest::newRow("http-huge") << "http-huge" << QByteArray("/info") << QByteArray("HTTP/1.1 200 OK") << true
                                   << 4 * 1024 * 1024;
        QTest::newRow("http-stall") << "http-stall" << QByteArray("/info") << QByteArray() << false << 0;
    }
    void informationDocument()
    {
        QFETCH(QString, faults);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, status);
        QFETCH(bool, json);
        QFETCH(int, minBody);
        auto sim = startSimulator(faults);
        QVERIFY(sim);
        sim->setHostname(QStringLiteral("kit-under-test"));
        QVERIFY(sim->listenHttp(QHostAddress(QHostAddress::LocalHost), 0));
        QVERIFY(sim->httpAddress().isLoopback());

        // The server runs in this thread, so the exchange runs the event loop while it waits.
        QByteArray response;
        bool closed = false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), sim->httpPort());
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, kWaitMs);
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Attaching the handlers after the write loses nothing: the server shares this thread, so
        // no reply arrives until the event loop runs in the waits below.
        connect(&socket, &QTcpSocket::readyRead, this, [&] { response += socket.readAll(); });
        connect(&socket, &QTcpSocket::disconnected, this, [&] { closed = true; });
        // http-stall: the request is counted, but no response comes and the connection stays open
        // for the 200 ms wait.
        if (status.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(sim->httpRequestCount(), 1, kWaitMs);
            QTest::qWait(200);
            QVERIFY(response.isEmpty());
            QVERIFY(!closed);
            return;
        }
        // The server closes after responding, so waiting for the disconnect ensures the whole body
        // is in.
        QTRY_VERIFY_WITH_TIMEOUT(closed, kWaitMs);
        response += socket.readAll();
        QVERIFY2(response.startsWith(status), response.left(40).constData());
        const QByteArray body = response.mid(response.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.size() >= minBody);
        // Content-Length must equal the number of bytes after the blank line that ends the
        // headers.
        QVERIFY(response.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        // JSON validity must match the row: http-badjson breaks it, while http-huge keeps it valid
        // despite its size.
        QCOMPARE(error.error == QJsonParseError::NoError, json);
        if (json) {
            QCOMPARE(doc.object().value("wifi_config_mcu").toObject().value("hostname").toString(),
                     QStringLiteral("kit-under-test"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSimulatorFaults)
#include "tst_simulatorfaults.moc"
