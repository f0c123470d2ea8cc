// Command frames, the paced queue and the controller lifecycle without a kit behind the transport.

#include "evkfixture.h"
#include "logcapture.h"
#include "messagebuilder.h"

#include <QtTest>

#include <functional>

using namespace libtembraqt5;
using namespace tembratest;

using Operation = std::function<void(TembraEvk &)>;
// Registers the std::function alias with Qt's meta-type system, which lets
// QTest::addColumn<Operation> and QFETCH carry an operation inside each data row.
Q_DECLARE_METATYPE(Operation)

class TestTembraEvkCommands : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("frame");

        // Each lambda is wrapped in an explicit Operation, so the value streamed into a row has
        // exactly the column's type. The divider shows up as two hex digits after register B4: 10
        // becomes 0A and 100 becomes 64.
        auto divider = [](int n) { return Operation([n](TembraEvk &evk) { evk.setFpsDivider(n); }); };
        QTest::newRow("divider 3") << divider(3) << QByteArray("#000CWREGB40302E1");
        QTest::newRow("divider 4") << divider(4) << QByteArray("#000CWREGB40402E2");
        QTest::newRow("divider 10") << divider(10) << QByteArray("#000CWREGB40A02EF");
        QTest::newRow("divider 100") << divider(100) << QByteArray("#000CWREGB46402E8");
        // Out-of-range dividers are clamped before the frame is built. 0 yields the same B401 as a
        // divider of 1.
        QTest::newRow("divider 0 kept at 1") << divider(0) << QByteArray("#000CWREGB40102DF");
        // 300 yields the same frame as the "divider 100" row, matching the clamping that
        // dividerIsKept checks through the getter.
        QTest::newRow("divider 300 kept at 100") << divider(300) << QByteArray("#000CWREGB46402E8");
        QTest::newRow("read B2") << Operation([](TembraEvk &evk) { evk.receiveRegisterReadRequest(0xB2); })
                                 << QByteArray("#000ARREGB20275");
        QTest::newRow("read 0A") << Operation([](TembraEvk &evk) { evk.receiveRegisterReadRequest(0x0A); })
                                 << QByteArray("#000ARREG0A0272");
        QTest::newRow("write B1 01")
            << Operation([](TembraEvk &evk) { evk.receiveRegisterWriteRequest(0xB1, 0x01); })
            << QByteArray("#000CWREGB10102DC");
        // The identity frame's length field is 0028, or 40, and the frame is 45 characters long.
        // It ends in XXXX, so frames() skips the checksum check for it.
        QTest::newRow("identity") << Operation([](TembraEvk &evk) { evk.getDefaultRRSE(); })
                                  << QByteArray("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        QTest::newRow("stop") << Operation([](TembraEvk &evk) { evk.deivceWriteStopContinuous(); })
                              << QByteArray("#000CWREGB10002DB");
        QTest::newRow("single") << Operation([](TembraEvk &evk) { evk.getSingle(); })
                                << QByteArray("#000CWREGB10102DC");
        QTest::newRow("continuous") << Operation([](TembraEvk &evk) { evk.toggleGettingContinuous(); })
                                    << QByteArray("#000CWREGB10302DE");
        // The second toggle must produce the same frame as the "stop" row, so toggling twice
        // leaves continuous capture.
        QTest::newRow("continuous then stop") << Operation([](TembraEvk &evk) {
            evk.toggleGettingContinuous();
            drain(evk);
            evk.toggleGettingContinuous();
        }) << QByteArray("#000CWREGB10002DB");
        // This row ends in XXXX as well, so only its length field and its exact text are compared.
        QTest::newRow("auto gain") << Operation([](TembraEvk &evk) { evk.requestAutoGain(); })
                                   << QByteArray("#000CWREGB901XXXX");
        QTest::newRow("filter D0 on") << Operation([](TembraEvk &evk) { evk.setFilterRegisterD0(true); })
                                      << QByteArray("#000CWREGD00302DF");
        QTest::newRow("filter D0 off") << Operation([](TembraEvk &evk) { evk.setFilterRegisterD0(false); })
                                       << QByteArray("#000CWREGD00002DC");
    }

    // Every frame the controller builds, through the operation that sends it, and the checksum
    // computed again over the frame's own body where it carries one.
    void frames()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, frame);
        // The kit is attached through a loopback peer before the operation runs. Without a
        // transport, frames are held back instead of being sent, as noTransportKeepsTheQueue
        // shows.
        TembraEvk evk(5);
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        operation(evk);
        // Frames emitted at once come first, and those still waiting in the paced queue follow.
        // Either way, the last frame of the operation ends the list.
        QList<QByteArray> sent = framesOf(spy);
        sent << drain(evk);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last(), frame);
        if (!frame.endsWith("XXXX")) {
            // The body runs from after the leading '#' up to the four checksum characters. For
            // "#000CWREGB40302E1" the body is "000CWREGB403" and the checksum is "02E1".
            const QByteArray body = frame.mid(1, frame.size() - 5);
            QCOMPARE(TembraEvk::computeChecksum(QString::fromLatin1(body)), frame.right(4));
        }
        // The four hex digits after '#' give the body's length. "000C" is 12, and 12 is the
        // 17-character frame minus the '#' and the four checksum characters.
        QCOMPARE(frame.mid(1, 4).toInt(nullptr, 16), frame.size() - 5);
        evk.disconnectDevice();
    }

    void checksumRule()
    {
        // The checksum is the sum of the character codes, written in hex with at least four
        // digits. Here the twelve characters add up to 732, which is 0x2DC, padded to "02DC".
        QCOMPARE(TembraEvk::computeChecksum(QStringLiteral("000CWREGB101")), QByteArray("02DC"));
        QCOMPARE(TembraEvk::computeChecksum(QString()), QByteArray("0000"));
        // Past FFFF the sum takes more digits.
        QCOMPARE(TembraEvk::computeChecksum(QString(300, QLatin1Char('z'))), QByteArray("8EF8"));
        // 600 × 122 = 73200 = 0x11DF0. The output grows to five digits rather than being cut down
        // to four.
        QCOMPARE(TembraEvk::computeChecksum(QString(600, QLatin1Char('z'))), QByteArray("11DF0"));
    }

    // Addresses and values that need a third digit would break the message length.
    void registerRequestsOutOfRangeAreRefused()
    {
        // Each of the four requests below has one value outside 0..0xFF. Each must log "refused"
        // and emit nothing, while 0xFF/0xFF at the top of the range still produces a frame.
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        tembratest::LogCapture log;
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        evk.receiveRegisterReadRequest(0x100);
        evk.receiveRegisterReadRequest(-1);
        evk.receiveRegisterWriteRequest(0xB1, 256);
        evk.receiveRegisterWriteRequest(300, 1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(log.count(QStringLiteral("refused")), 4);
        evk.receiveRegisterWriteRequest(0xFF, 0xFF);
        QCOMPARE(framesOf(spy), QList<QByteArray>{MessageBuilder::message("WREG", "FFFF", MessageBuilder::Checksum::COMPUTED)});
    }

    void registerRequestsLog()
    {
        // The read line gives both the frame and the address in decimal: 0xB2 is logged as 178.
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        tembratest::LogCapture log;
        evk.receiveRegisterReadRequest(0xB2);
        evk.receiveRegisterWriteRequest(0xB1, 1);
        QVERIFY(log.lines().contains(QStringLiteral("[TembraEvk] read request:  \"#000ARREGB20275\"  address:  178")));
        QVERIFY(log.lines().contains(QStringLiteral("[TembraEvk] write request:  \"#000CWREGB10102DC\"")));
    }

    void dividerIsKept()
    {
        TembraEvk evk;
        // A fresh controller starts at divider 3. setFpsDivider clamps into the reported range of
        // 1..100, so 250 reads back as 100 and -4 as 1.
        QCOMPARE(evk.getFpsDivider(), quint8(3));
        QCOMPARE(evk.getFpsDividerRange(), qMakePair(1, 100));
        evk.setFpsDivider(250);
        QCOMPARE(evk.getFpsDivider(), quint8(100));
        evk.setFpsDivider(-4);
        QCOMPARE(evk.getFpsDivider(), quint8(1));
        evk.setFpsDivider(7);
        QCOMPARE(evk.getFpsDivider(), quint8(7));
    }

    // Acknowledged frames leave on consecutive ticks, in queue order.
    void pacingWithAcknowledgements()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        evk.enqueueCommand("A");
        evk.enqueueCommand("B");
        evk.enqueueCommand("C");
        tembratest::LogCapture log;
        // Each tick sends at most one frame. receiveDataPacketReady acknowledges it, so the next
        // tick can send the next frame in queue order.
        for (int i = 1; i <= 3; ++i) {
            tick(evk);
            QCOMPARE(spy.count(), i);
            evk.receiveDataPacketReady();
        }
        QCOMPARE(framesOf(spy), (QList<QByteArray>{"A", "B", "C"}));
        QVERIFY(log.lines().contains(QStringLiteral("_sendCommand  \"A\"")));
        // Once the queue is empty, a tick sends nothing further.
        tick(evk);
        QCOMPARE(spy.count(), 3);
    }

    // Without a reply the next frame leaves on the sixth tick after the unanswered one.
    void pacingWithoutReply()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        evk.enqueueCommand("A");
        evk.enqueueCommand("B");
        // A goes out on the first tick, and no reply comes. The five ticks after it must send
        // nothing.
        tick(evk);
        QCOMPARE(spy.count(), 1);
        for (int i = 1; i <= 5; ++i) {
            tick(evk);
            QCOMPARE(spy.count(), 1);
        }
        // The sixth tick after A gives up waiting and sends B.
        tick(evk);
        QCOMPARE(framesOf(spy), (QList<QByteArray>{"A", "B"}));
        // The counter restarts with every frame sent.
        evk.enqueueCommand("C");
        for (int i = 1; i <= 5; ++i)
            tick(evk);
        QCOMPARE(spy.count(), 2);
        tick(evk);
        QCOMPARE(spy.count(), 3);
    }

    // A frame queued while the previous one waits stays queued until the reply, then leaves on the next tick.
    void replyBetweenTicks()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        evk.enqueueCommand("A");
        // Two more ticks without a reply are not yet enough to give up, so B, queued meanwhile,
        // stays behind A.
        tick(evk);
        tick(evk);
        evk.enqueueCommand("B");
        tick(evk);
        QCOMPARE(spy.count(), 1);
        // The reply arrives between ticks. It frees the pacer without sending anything until the
        // next tick.
        evk.receiveDataPacketReady();
        tick(evk);
        QCOMPARE(framesOf(spy), (QList<QByteArray>{"A", "B"}));
    }

    // Register requests go out at once while the queue waits, and leave the pacing as it was.
    void directRequestsBypassTheQueue()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        evk.enqueueCommand("A");
        evk.enqueueCommand("B");
        tick(evk);
        // The read request is emitted at once, with no tick and without waiting for A's reply.
        evk.receiveRegisterReadRequest(0x0A);
        QCOMPARE(framesOf(spy), (QList<QByteArray>{"A", "#000ARREG0A0272"}));
        // B still needs the full six ticks after A, so the direct request neither acknowledged A
        // nor restarted the count.
        for (int i = 1; i <= 5; ++i)
            tick(evk);
        QCOMPARE(spy.count(), 2);
        tick(evk);
        QCOMPARE(framesOf(spy).last(), QByteArray("B"));
    }

    // With no transport nothing is sent: frames wait in order, the pacer stays ready, and the
    // first tick after connecting sends the first of them.
    void noTransportKeepsTheQueue()
    {
        TembraEvk evk;
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        tembratest::LogCapture log;
        // The identity request and A are queued in order while no transport exists. Eight ticks
        // then emit nothing and log no _sendCommand.
        evk.getDefaultRRSE();
        evk.enqueueCommand("A");
        for (int i = 0; i < 8; ++i)
            tick(evk);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(log.count(QStringLiteral("_sendCommand")), 0);
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        // The first tick after attaching sends the identity frame, which was queued first. A
        // follows only after a reply.
        tick(evk);
        QCOMPARE(framesOf(spy), QList<QByteArray>{"#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX"});
        evk.receiveDataPacketReady();
        tick(evk);
        QCOMPARE(framesOf(spy).last(), QByteArray("A"));
        evk.disconnectDevice();
    }

    // The register window's requests are refused without a transport, never logged as sent.
    void registerRequestsWithoutTransportAreRefused()
    {
        TembraEvk evk;
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        tembratest::LogCapture log;
        evk.receiveRegisterReadRequest(0xB2);
        evk.receiveRegisterWriteRequest(0xB1, 1);
        QCOMPARE(spy.count(), 0);
        // Each of the two requests is refused with this log line. Neither reaches the "read
        // request:" or "write request:" lines that log a sent frame.
        QCOMPARE(log.count(QStringLiteral("refused, no device attached")), 2);
        QCOMPARE(log.count(QStringLiteral("read request: ")), 0);
        QCOMPARE(log.count(QStringLiteral("write request: ")), 0);
    }

    void isEvkUsbDevice_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("kit");
        // Only vendor 0x0416 with one of these three product ids counts as a kit. A different
        // product or vendor alone is enough to reject it.
        QTest::newRow("5012") << 0x0416 << 0x5012 << true;
        QTest::newRow("B002") << 0x0416 << 0xB002 << true;
        QTest::newRow("B020") << 0x0416 << 0xB020 << true;
        QTest::newRow("other product") << 0x0416 << 0x5000 << false;
        QTest::newRow("other vendor") << 0x0417 << 0x5012 << false;
    }

    void isEvkUsbDevice()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(bool, kit);
        QCOMPARE(TembraEvk::isEvkUsbDevice(quint16(vendor), quint16(product)), kit);
    }

    void stateMachine()
    {
        TembraEvk evk(5);
        QCOMPARE(evk.getState(), DISCONNECTED);
        QVERIFY(!evk.isConnected());
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        tembratest::LogCapture log;

        // While disconnected, both capture requests only log that they are not defined. They
        // change no state and queue no frame.
        evk.toggleGettingContinuous();
        QVERIFY(log.contains(QStringLiteral("[TembraEvk::toggleGettingContinuous] Not defined for this state!")));
        evk.getSingle();
        QVERIFY(log.contains(QStringLiteral("[TembraEvk::getSingle] Not defined for this state!")));
        QCOMPARE(states.count(), 0);
        QVERIFY(drain(evk).isEmpty());

        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QVERIFY(evk.isConnected());
        // Continuous capture, then back to idle, then a single capture. The toggle that follows,
        // during the single capture, is refused.
        evk.toggleGettingContinuous();
        evk.toggleGettingContinuous();
        evk.getSingle();
        log.clear();
        evk.toggleGettingContinuous(); // not while a single capture runs
        QVERIFY(log.contains(QStringLiteral("Not defined for this state!")));
        evk.disconnectDevice();

        QList<TembraEvkState> seen;
        for (const QList<QVariant> &args : states)
            seen << args.at(0).value<TembraEvkState>();
        // Only accepted transitions are announced. The refused calls add nothing between these
        // states.
        QCOMPARE(seen, (QList<TembraEvkState>{CONNECTED_IDLE, GETTING_CONTINUOUS, CONNECTED_IDLE, GETTING_SINGLE,
                                              DISCONNECTED}));
        QCOMPARE(evk.getState(), DISCONNECTED);
    }

    // A refused port: false, the log line, no worker thread, the transport stays with the caller.
    void failingOpen()
    {
        const quint16 port = refusedLoopbackPort();
        TembraEvk evk;
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        TembraEvkSocket socket;
        socket.setPortName(QStringLiteral("127.0.0.1:%1").arg(port));
        tembratest::LogCapture log;
        // The open fails, so the socket is not moved to a worker thread and no state is announced.
        // The controller can still be connected afterwards.
        QVERIFY(!evk.connectDevice(&socket));
        QVERIFY(log.lines().contains(QStringLiteral("Could not open USB:  \"127.0.0.1:%1\"").arg(port)));
        QCOMPARE(evk.getState(), DISCONNECTED);
        QCOMPARE(states.count(), 0);
        QCOMPARE(socket.thread(), QThread::currentThread());
        QVERIFY(!anyWorkerRunning(evk));
        // Still usable afterwards.
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QVERIFY(log.lines().contains(QStringLiteral("Successfully opened")));
        QVERIFY(anyWorkerRunning(evk));
        evk.disconnectDevice();
        QVERIFY(!anyWorkerRunning(evk));
    }

    void connectWhileConnectedIsRefused()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        TembraEvkSocket *second = loopbackSocket(peer.port());
        tembratest::LogCapture log;
        // The second socket is neither opened nor moved off the caller's thread. It stays with the
        // caller, who deletes it, and the first connection is unaffected.
        QVERIFY(!evk.connectDevice(second));
        QVERIFY(log.contains(QStringLiteral("[TembraEvk::connectDevice] Already connected")));
        QCOMPARE(second->thread(), QThread::currentThread());
        QVERIFY(!second->isOpen());
        delete second;
        QCOMPARE(evk.getState(), CONNECTED_IDLE);
        evk.disconnectDevice();
    }

    // Whoever hears of the disconnection finds the transport already forgotten (it is deleted
    // with its thread), and nothing it queues belongs to the old connection.
    void stateReceiversAfterDisconnection()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        evk.enqueueCommand("A");
        tembratest::LogCapture log;
        // This runs inside the DISCONNECTED announcement. The three device calls must each log "No
        // device attached", and the command queued here must survive until the next connection.
        connect(&evk, &TembraEvk::_stateUpdated, this, [&evk](TembraEvkState state) {
            if (state != DISCONNECTED)
                return;
            evk.setGain(1);
            evk.updateModuleVariant();
            evk.applyIniDefaultsToDevice();
            evk.enqueueCommand("B");
        });
        evk.disconnectDevice();
        QCOMPARE(log.count(QStringLiteral("No device attached, nothing done")), 3);
        // While no transport is attached, B is held back. After the next attach it is the only
        // frame left, so nothing from the old connection remains queued.
        QVERIFY(drain(evk).isEmpty());
        LoopbackPeer next;
        QVERIFY(next.attach(evk, Board::ORDINARY));
        QCOMPARE(drain(evk), QList<QByteArray>{"B"});
    }

    // A transport with a parent cannot be moved to its thread; it is refused before it is opened.
    void parentedTransportIsRefused()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QObject owner;
        // The socket has a parent, so connectDevice must refuse it without opening it or starting
        // a worker.
        auto *socket = new TembraEvkSocket(&owner);
        socket->setPortName(peer.portName());
        tembratest::LogCapture log;
        QVERIFY(!evk.connectDevice(socket));
        QVERIFY(log.contains(QStringLiteral("[TembraEvk::connectDevice] The device must have no parent")));
        QVERIFY(!socket->isOpen());
        QCOMPARE(socket->thread(), QThread::currentThread());
        QCOMPARE(evk.getState(), DISCONNECTED);
        QVERIFY(!anyWorkerRunning(evk));
    }

    // Pending commands are dropped; a second disconnection sends nothing and announces the state again.
    void disconnectDropsTheQueue()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        evk.enqueueCommand("A");
        tick(evk);
        evk.enqueueCommand("B");
        evk.enqueueCommand("C");
        tembratest::LogCapture log;
        // A has been sent, and B and C are still waiting. The first disconnection logs the stop
        // request once and drops B and C.
        evk.disconnectDevice();
        QCOMPARE(log.count(QStringLiteral("[TembraEvk::deivceWriteStopContinuous]")), 1);
        // A second disconnection logs no second stop. It does announce DISCONNECTED again, which
        // is why the state spy counts two.
        evk.disconnectDevice();
        QCOMPARE(log.count(QStringLiteral("[TembraEvk::deivceWriteStopContinuous]")), 1);
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(1).at(0).value<TembraEvkState>(), DISCONNECTED);
        // Ready again at once, and nothing from before is left.
        QVERIFY(drain(evk).isEmpty());
        QCOMPARE(framesOf(spy), QList<QByteArray>{"A"});
        // D is queued while disconnected. It survives until the same peer is attached again and
        // leaves on the first tick.
        evk.enqueueCommand("D");
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        tick(evk);
        QCOMPARE(framesOf(spy).last(), QByteArray("D"));
    }
};

// Runs the slots under a QCoreApplication. The controller tests need no GUI objects.
QTEST_GUILESS_MAIN(TestTembraEvkCommands)
#include "tst_tembraevkcommands.moc"
