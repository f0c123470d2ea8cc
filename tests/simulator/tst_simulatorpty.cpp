/*
 * Exercises the simulated kit's pseudo-terminal link from the program's side. Each test opens the
 * kit's device or its symlink, through PtyClient or a bare descriptor, and watches the simulator's
 * client signals and counters alongside what the client receives. PtyClient appends every byte it
 * reads to raw and hands the same bytes to a SerialProcessor, whose thermogram and WREG signals
 * the spies count, so a test can check both the exact byte stream and the parsed messages. Waits
 * go through QTRY macros so the event loop runs the kit's timers and the client's notifiers
 * meanwhile.
 */
#include "framelayout.h"
#include "kitsimulator.h"
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "scenegenerator.h"
#include "serialprocessor.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace libtembraqt5;
using namespace tembrasim;

namespace {
// Ceiling for every QTRY wait; each check passes as soon as its condition holds, so the length
// only matters on a slow machine.
constexpr int kWaitMs = 30000;

// A whole request with its checksum computed; the test also uses these bytes as the expected start
// of the kit's reply.
QByteArray request(const char *command, const QByteArray &data)
{
    return MessageBuilder::message(command, data, MessageBuilder::Checksum::COMPUTED);
}

// The program's side of the serial link, opened either with plain open() or with QSerialPort.
class PtyClient
{
public:
    PtyClient(const QString &path, bool useSerialPort) : mUseSerialPort(useSerialPort), mPath(path) {}
    // Closing here, before the members are destroyed, drops the notifier and port while parser,
    // the context of their connections, still exists.
    ~PtyClient() { close(); }

    bool open()
    {
        if (mUseSerialPort) {
            mPort = std::make_unique<QSerialPort>(mPath);
            mPort->setBaudRate(115200);
            if (!mPort->open(QIODevice::ReadWrite))
                return false;
            // parser is the connection's context, so the lambda is disconnected once parser is
            // destroyed.
            QObject::connect(mPort.get(), &QSerialPort::readyRead, &parser, [this] { take(mPort->readAll()); });
            return true;
        }
        // O_NONBLOCK keeps the read in the notifier handler from stalling when nothing is there;
        // O_NOCTTY keeps the device from becoming the test's controlling terminal.
        mFd = ::open(QFile::encodeName(mPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (mFd < 0)
            return false;
        mNotifier = std::make_unique<QSocketNotifier>(mFd, QSocketNotifier::Read);
        QObject::connect(mNotifier.get(), &QSocketNotifier::activated, &parser, [this] {
            char buffer[65536];
            // One read per activation, up to 64 KiB; a result of zero or below (nothing to read,
            // or an error) is dropped.
            const ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n > 0)
                take(QByteArray(buffer, int(n)));
        });
        return true;
    }
    void close()
    {
        // The notifier goes before the descriptor closes, so it never watches a closed fd; setting
        // mFd to -1 makes a second close skip the ::close call.
        mNotifier.reset();
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        mPort.reset();
    }
    void send(const QByteArray &bytes)
    {
        if (mPort) {
            mPort->write(bytes);
            // flush pushes the buffered bytes to the device now rather than on a later event-loop
            // turn.
            mPort->flush();
        } else {
            // The whole request must go out in one write; a short write fails the test here, and
            // QCOMPARE returns from send.
            QCOMPARE(::write(mFd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        }
    }

    SerialProcessor parser;
    QByteArray raw;
    // Declared after parser, so both spies are built once parser exists.
    QSignalSpy frames{&parser, &SerialProcessor::newThermogramReady};
    QSignalSpy wregs{&parser, &SerialProcessor::newWREG};

private:
    void take(const QByteArray &bytes)
    {
        // raw keeps every byte in arrival order for prefix checks, while the parser gets the same
        // chunk.
        raw += bytes;
        parser.processNewDataPacket(bytes);
    }

    bool mUseSerialPort;
    QString mPath;
    int mFd = -1;
    std::unique_ptr<QSocketNotifier> mNotifier;
    std::unique_ptr<QSerialPort> mPort;
};
} // namespace

class TestSimulatorPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void clientClosesAndReopens_data()
    {
        // Each row runs the test with one of the two ways PtyClient opens the device.
        QTest::addColumn<bool>("useSerialPort");
        QTest::newRow("open") << false;
        QTest::newRow("QSerialPort") << true;
    }
    void clientClosesAndReopens()
    {
        QFETCH(bool, useSerialPort);
        // Installs its own handler, which does not pass lines on, so the test's log output is
        // collected instead of printed.
        tembratest::LogCapture quiet;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("kit"));
        KitSimulator sim;
        sim.setFps(200);
        // Seed 11 matches the SceneGenerator twin below, so the kit's payloads can be predicted
        // byte for byte.
        sim.setSeed(11);
        QString error;
        QVERIFY2(sim.openPty(link, &error), qPrintable(error));
        // The link is a symlink to the kit's real device under /dev/pts.
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyDevicePath());
        QVERIFY(sim.ptyDevicePath().startsWith(QLatin1String("/dev/pts/")));
        QVERIFY(!sim.hasPtyClient());

        QSignalSpy opened(&sim, &KitSimulator::ptyClientOpened);
        QSignalSpy closed(&sim, &KitSimulator::ptyClientClosed);
        auto client = std::make_unique<PtyClient>(link, useSerialPort);
        QVERIFY(client->open());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kWaitMs);

        // Echo off: the client never reads its own request back, only the reply.
        client->send(request("WREG", "B103"));
        QTRY_VERIFY_WITH_TIMEOUT(client->frames.count() >= 5, kWaitMs);
        // An echo would be parsed as a second WREG, so exactly one means only the reply came back.
        QCOMPARE(client->wregs.count(), 1);
        QVERIFY(client->raw.startsWith(request("WREG", "B103")));

        // Raw mode: payload bytes (CR, LF, XON, XOFF, ^C among them) arrive untouched.
        const FrameLayout *layout = frameLayoutForPayloadSize(10240);
        // The same seed over the layout for 10240-byte payloads yields the kit's payload sequence,
        // and the first five frames must equal it exactly.
        SceneGenerator twin(*layout, 11);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(client->frames.at(i).at(0).toByteArray(), twin.nextPayload());

        client->close();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWaitMs);
        QVERIFY(!sim.hasPtyClient());
        QVERIFY(sim.isStreaming()); // the register still asks for frames...
        const int sentWhileClosed = sim.framesSent();
        // At 200 fps, 60 ms would be about 12 frames, so an unchanged count shows none went out.
        QTest::qWait(60);
        QCOMPARE(sim.framesSent(), sentWhileClosed); // ...but none go out to nobody

        // Opened again: the stream carries on with whole messages, nothing stale in front.
        auto again = std::make_unique<PtyClient>(link, useSerialPort);
        QVERIFY(again->open());
        QTRY_VERIFY_WITH_TIMEOUT(again->frames.count() >= 3, kWaitMs);
        QCOMPARE(opened.count(), 2);
        // The reopened client's first bytes must be this fixed message start, so nothing cut off
        // before the close leads the stream.
        QVERIFY(again->raw.startsWith("#2808GFRA"));
        // After this write the kit is expected to stop streaming, and its log holds both WREGs,
        // the last one tagged as having come over the pty.
        again->send(request("WREG", "B100"));
        QTRY_COMPARE_WITH_TIMEOUT(again->wregs.count(), 1, kWaitMs);
        QVERIFY(!sim.isStreaming());
        QCOMPARE(sim.receivedMessages().size(), 2);
        QCOMPARE(sim.receivedMessages().at(1).link, LinkKind::PTY);

        // The client goes before the kit closes; closing the kit removes the link.
        again.reset();
        sim.close();
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink()); // the link goes with it
    }

    // A client that opens, asks and closes before the kit looks again is still served: its
    // request is taken, and the answer goes nowhere rather than to the client after it.
    void clientGoneBeforeTheKitLooked_data() { clientClosesAndReopens_data(); }
    void clientGoneBeforeTheKitLooked()
    {
        QFETCH(bool, useSerialPort);
        tembratest::LogCapture quiet;
        KitSimulator sim;
        QVERIFY(sim.openPty());
        const QString device = sim.ptyDevicePath();
        // Two distinct values, so the reply the next client gets shows which request it answers:
        // 0x22 for BA, not 0x11 for the gone client's B9.
        sim.setRegisterValue(0xB9, 0x11);
        sim.setRegisterValue(0xBA, 0x22);
        QSignalSpy opened(&sim, &KitSimulator::ptyClientOpened);
        QSignalSpy closed(&sim, &KitSimulator::ptyClientClosed);

        // No event-loop turn between the open and the close: the kit cannot have seen it.
        {
            PtyClient gone(device, useSerialPort);
            QVERIFY(gone.open());
            gone.send(request("RREG", "B9"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWaitMs);
        // The open is counted even though the client was gone before the kit looked.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(sim.receivedMessages(EvkCommand::RREG).size(), 1);
        QVERIFY(!sim.hasPtyClient());

        PtyClient next(device, useSerialPort);
        // Spied on the parser before open, so no reply can arrive unseen.
        QSignalSpy reads(&next.parser, &SerialProcessor::newRREG);
        QVERIFY(next.open());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, kWaitMs);
        next.send(request("RREG", "BA"));
        QTRY_VERIFY_WITH_TIMEOUT(!reads.isEmpty(), kWaitMs);
        // Exactly one reply: the answer to the gone client's request must not reach this one.
        QCOMPARE(reads.count(), 1);
        QCOMPARE(reads.at(0).at(0).toInt(), 0x22);
        QCOMPARE(sim.receivedMessages(EvkCommand::RREG).size(), 2);
    }

    void linkPathReplacesOnlyAStaleLink()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("kit"));
        // A dangling symlink, which openPty must replace with one to its own device.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts/99"), link));
        {
            KitSimulator sim;
            QVERIFY(sim.openPty(link));
            QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyDevicePath());
        }
        const QString file = dir.filePath(QStringLiteral("notes.txt"));
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();
        KitSimulator sim;
        QString error;
        // A regular file at the path is refused with an error text, and its contents stay as
        // written.
        QVERIFY(!sim.openPty(file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("keep me"));
    }

    void slowReaderDoesNotBlockTheKit()
    {
        // A client that opens the device and never reads: frames are dropped, not piled up.
        tembratest::LogCapture quiet;
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("kit"));
        KitSimulator sim;
        sim.setFps(500);
        QVERIFY(sim.openPty(link));
        // Never read from, so whatever the kit writes stays in the device.
        const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(sim.hasPtyClient(), kWaitMs);
        // From this write on the kit sends frames, which the checks below count.
        sim.setRegisterValue(0xB1, 0x03);
        QTest::qWait(300);
        QVERIFY(sim.framesSent() > 0);
        // At 500 fps, 300 ms would be about 150 frames; fewer than 40 sent shows the kit drops
        // frames the unread client cannot take instead of queueing them, and the message prints
        // the count on failure.
        QVERIFY2(sim.framesSent() < 40, qPrintable(QString::number(sim.framesSent())));
        ::close(fd);
        QTRY_VERIFY_WITH_TIMEOUT(!sim.hasPtyClient(), kWaitMs);
    }
};

// Runs without a GUI; the event loop still serves the kit's timers and the client's notifiers.
QTEST_GUILESS_MAIN(TestSimulatorPty)
#include "tst_simulatorpty.moc"
