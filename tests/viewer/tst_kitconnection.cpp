// The kit panel's connection without the panel: a real controller reaching the simulated kit over
// loopback TCP and a pseudo-terminal, the TCP connection check, and the failures.

#include "evksimfixture.h"
#include "kitconnection.h"
#include "kitregisters.h"
#include "logcapture.h"
#include "loopbacksocket.h"
#include "messagebuilder.h"
#include "tcppeer.h"
#include "tembraevk.h"
#include "tembraevksocket.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

Q_DECLARE_METATYPE(KitConnection::Interface)

namespace {

// Every announcement of a connection, in order, as "signal name" or "signal name:port name".
class Announcements : public QObject
{
public:
    explicit Announcements(KitConnection &connection)
    {
        const auto record = [this](const char *name) {
            return [this, name](const QString &portName) {
                mSeen << QLatin1String(name) + QLatin1Char(':') + portName;
            };
        };
        connect(&connection, &KitConnection::connected, this, record("connected"));
        connect(&connection, &KitConnection::confirmed, this, record("confirmed"));
        connect(&connection, &KitConnection::lost, this, record("lost"));
        connect(&connection, &KitConnection::failed, this, record("failed"));
        connect(&connection, &KitConnection::disconnected, this, record("disconnected"));
        connect(&connection, &KitConnection::kitInfoReady, this, [this] { mSeen << QStringLiteral("info"); });
        connect(&connection, &KitConnection::kitDefaultsReady, this,
                [this](bool force) { mSeen << QStringLiteral("defaults:%1").arg(force); });
    }

    QStringList seen() const { return mSeen; }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &s : mSeen)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void clear() { mSeen.clear(); }

private:
    QStringList mSeen;
};

// Counts the connection-check ticks of the connection's TCP transport, in this thread.
class TickCounter : public QObject
{
public:
    explicit TickCounter(TembraDevice *transport)
    {
        if (auto *socket = qobject_cast<TembraEvkSocket *>(transport))
            connect(socket, &TembraEvkSocket::connectionCheckDue, this, [this] { ++mTicks; });
    }
    int ticks() const { return mTicks; }

private:
    int mTicks = 0;
};

// Lets whatever a transport that is gone still had on its way arrive.
void letLateTicksArrive()
{
    for (int i = 0; i < 5; ++i)
        QTest::qWait(TembraEvkSocket::kConnectionCheckIntervalMs);
}

} // namespace

class TestKitConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<KitConnection::Interface>(); }
    void connectAndDisconnect_data();
    void connectAndDisconnect();
    void failedConnection_data();
    void failedConnection();
    void kitDropsTcpConnection();
    void disconnectWhileConnecting_data();
    void disconnectWhileConnecting();
    void reportOfAnEarlierTransportIsDropped();
    void goingWhileConnected_data();
    void goingWhileConnected();
};

void TestKitConnection::connectAndDisconnect_data()
{
    QTest::addColumn<KitConnection::Interface>("interface");
    QTest::newRow("tcp") << KitConnection::Interface::TCP;
    QTest::newRow("serial") << KitConnection::Interface::SERIAL;
}

// Twice in a row: connected, the kit's identity and defaults relayed, a TCP connection confirmed
// once however often the check ticks, then disconnected.
void TestKitConnection::connectAndDisconnect()
{
    QFETCH(KitConnection::Interface, interface);
    const bool tcp = interface == KitConnection::Interface::TCP;
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvk evk(1);
    KitConnection connection(&evk);
    Announcements announced(connection);
    const QString name = tcp ? kit.sim().tcpHostPort() : kit.sim().ptyDevicePath();

    for (int round = 0; round < 2; ++round) {
        announced.clear();
        QVERIFY(connection.connectKit(interface, name));
        QVERIFY(evk.isConnected());
        QCOMPARE(connection.interface(), interface);
        QVERIFY(connection.transport());
        QCOMPARE(bool(qobject_cast<TembraEvkSocket *>(connection.transport())), tcp);
        QCOMPARE(connection.portName(), name);
        QCOMPARE(announced.seen().value(0), QStringLiteral("connected:") + name);

        // The identity request went out with the connection; its answer is relayed.
        QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("info")), 1, 30000);
        QCOMPARE(kit.sim().receivedMessages(EvkCommand::RRSE).size(), round + 1);
        evk.applyIniDefaultsToDevice();
        QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("defaults:")), 1, 30000);
        QCOMPARE(connection.recordKitName(),
                 tcp ? QStringLiteral("TCP127.0.0.1.%1").arg(kit.sim().tcpPort()) : QStringLiteral("SN010203040506"));

        TickCounter ticks(connection.transport());
        if (tcp) {
            QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("confirmed")), 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks() >= 5, 30000);
            auto *socket = qobject_cast<TembraEvkSocket *>(connection.transport());
            QVERIFY(socket->isUsbHeader()); // the simulator frames its messages
            connection.setUsbHeader(false);
            QVERIFY(!socket->isUsbHeader());
            connection.setUsbHeader(true);
        }
        QCOMPARE(announced.count(QStringLiteral("confirmed")), tcp ? 1 : 0);

        connection.disconnectKit();
        QVERIFY(!evk.isConnected());
        QVERIFY(!connection.transport());
        QCOMPARE(connection.portName(), QString());
        QCOMPARE(connection.recordKitName(), QString());
        QCOMPARE(announced.seen().last(), QStringLiteral("disconnected:") + name);
        if (tcp)
            QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().hasTcpClient(), 30000);
        letLateTicksArrive();
        QCOMPARE(announced.count(QStringLiteral("lost")), 0);
        QCOMPARE(announced.count(QStringLiteral("failed")), 0);
        QCOMPARE(announced.count(QStringLiteral("disconnected")), 1);
        QCOMPARE(announced.count(QStringLiteral("confirmed")), tcp ? 1 : 0);

        connection.disconnectKit(); // nothing left to disconnect
        QCOMPARE(announced.count(QStringLiteral("disconnected")), 1);
    }
}

void TestKitConnection::failedConnection_data()
{
    QTest::addColumn<KitConnection::Interface>("interface");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("logged");
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(refusedLoopbackPort());
    QTest::newRow("tcp refused")
        << KitConnection::Interface::TCP << refused
        << QStringLiteral("[TembraEvkViewerWidget::on_toolButton_Connect_clicked] Could not open \"%1\" !").arg(refused);
    QTest::newRow("tcp without a name")
        << KitConnection::Interface::TCP << QString()
        << QStringLiteral("[TembraEvkViewerWidget::on_toolButton_Connect_clicked] Could not open \"\" !");
    QTest::newRow("serial missing") << KitConnection::Interface::SERIAL << QStringLiteral("/nonexistent/tty-kit")
                                    << QStringLiteral("Could not open USB: ");
}

void TestKitConnection::failedConnection()
{
    QFETCH(KitConnection::Interface, interface);
    QFETCH(QString, portName);
    QFETCH(QString, logged);
    TembraEvk evk(1);
    KitConnection connection(&evk);
    Announcements announced(connection);
    QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
    LogCapture log;

    QVERIFY(!connection.connectKit(interface, portName));
    QVERIFY(!evk.isConnected());
    QVERIFY(!connection.transport());
    QCOMPARE(announced.seen(), QStringList{QStringLiteral("failed:") + portName});
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
    // The controller reported the disconnected state, so a panel shows it.
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.last().at(0).value<TembraEvkState>(), DISCONNECTED);

    connection.disconnectKit();
    QCOMPARE(announced.seen().size(), 1);
}

// The kit closes the TCP connection: the check notices, the kit is disconnected, then the loss
// is announced.
void TestKitConnection::kitDropsTcpConnection()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvk evk(1);
    KitConnection connection(&evk);
    Announcements announced(connection);
    const QString name = kit.sim().tcpHostPort();
    QVERIFY(connection.connectKit(KitConnection::Interface::TCP, name));
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("confirmed")), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(kit.sim().hasTcpClient(), 30000);

    LogCapture log;
    announced.clear();
    kit.sim().disconnectTcpClient();
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("lost")), 1, 30000);
    QCOMPARE(announced.seen(), (QStringList{QStringLiteral("disconnected:") + name, QStringLiteral("lost:") + name}));
    QVERIFY(!evk.isConnected());
    QVERIFY(!connection.transport());
    QVERIFY(log.contains(QStringLiteral("[TembraEvkViewerWidget::connectSuccess] Connection lost: \"%1\"").arg(name)));
    letLateTicksArrive();
    QCOMPARE(announced.seen().size(), 2);

    // and the same kit is reached again
    QVERIFY(connection.connectKit(KitConnection::Interface::TCP, name));
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("confirmed")), 1, 30000);
}

void TestKitConnection::disconnectWhileConnecting_data()
{
    QTest::addColumn<bool>("onConnected"); // from the connected announcement itself, else right after it
    QTest::newRow("on connected") << true;
    QTest::newRow("before the first check") << false;
}

// Taken away before the check has seen the connection: nothing of that connection is announced
// afterwards (no confirmation, no loss, no identity), and the next connection is confirmed once
// by its own check.
void TestKitConnection::disconnectWhileConnecting()
{
    QFETCH(bool, onConnected);
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvk evk(1);
    KitConnection connection(&evk);
    Announcements announced(connection);
    const QString name = kit.sim().tcpHostPort();

    QMetaObject::Connection early;
    if (onConnected)
        early = connect(&connection, &KitConnection::connected, this, [&] { connection.disconnectKit(); });
    const bool connected = connection.connectKit(KitConnection::Interface::TCP, name);
    disconnect(early);
    QCOMPARE(connected, !onConnected);
    if (!onConnected)
        connection.disconnectKit();
    QVERIFY(!evk.isConnected());
    QVERIFY(!connection.transport());
    QCOMPARE(announced.seen(), (QStringList{QStringLiteral("connected:") + name, QStringLiteral("disconnected:") + name}));
    letLateTicksArrive();
    QCOMPARE(announced.seen().size(), 2);

    announced.clear();
    QVERIFY(connection.connectKit(KitConnection::Interface::TCP, name));
    TickCounter ticks(connection.transport());
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("confirmed")), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks() >= 3, 30000);
    QCOMPARE(announced.count(QStringLiteral("confirmed")), 1);
    connection.disconnectKit();
}

// The kit's identity reply was taken by a transport that is gone before the report reaches this
// thread, and a new transport has come (maybe at the same address): the report is not the new
// kit's, so it is not relayed.
void TestKitConnection::reportOfAnEarlierTransportIsDropped()
{
    TcpPeer peer;
    TembraEvk evk(1);
    KitConnection connection(&evk);
    Announcements announced(connection);
    // Set before the transport's thread starts, which orders it for ThreadSanitizer too.
    std::atomic<bool> reported{false};
    QVERIFY(connection.connectKit(KitConnection::Interface::TCP, peer.portName()));
    QVERIFY(peer.accept());
    TembraDevice *first = connection.transport();
    connect(first, &TembraDevice::tembraInfoReady, first, [&] { reported = true; }, Qt::DirectConnection);

    QByteArray registers;
    for (const int address : kIdentityRegisters)
        registers += MessageBuilder::hexByte(address) + MessageBuilder::hexByte(0x10);
    peer.send(MessageBuilder::message("RRSE", registers, MessageBuilder::Checksum::COMPUTED));
    // Waited for without this thread's events, so the report stays on its way here.
    const QDeadlineTimer deadline(30000);
    while (!reported && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(reported);
    connection.disconnectKit();
    QVERIFY(connection.connectKit(KitConnection::Interface::TCP, peer.portName()));
    QVERIFY(peer.accept());

    letLateTicksArrive();
    QCOMPARE(announced.count(QStringLiteral("info")), 0);
    QCOMPARE(announced.count(QStringLiteral("connected")), 2);
    connection.disconnectKit();
}

void TestKitConnection::goingWhileConnected_data()
{
    connectAndDisconnect_data();
}

// A connection that goes while its kit streams takes the kit from the controller first, without
// a word: the transport, whose thread signals the connection, is gone before the connection is,
// and the controller is free for the next connection.
void TestKitConnection::goingWhileConnected()
{
    QFETCH(KitConnection::Interface, interface);
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvk evk(1);
    auto connection = std::make_unique<KitConnection>(&evk);
    Announcements announced(*connection);
    const QString name =
        interface == KitConnection::Interface::TCP ? kit.sim().tcpHostPort() : kit.sim().ptyDevicePath();
    QVERIFY(connection->connectKit(interface, name));
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(QStringLiteral("info")), 1, 30000);

    std::atomic<bool> transportGone{false};
    bool transportGoneFirst = false;
    // Called in the transport's thread, as it is deleted there.
    connect(connection->transport(), &QObject::destroyed, [&transportGone] { transportGone = true; });
    connect(connection.get(), &QObject::destroyed, [&] { transportGoneFirst = transportGone; });
    announced.clear();
    connection.reset();
    QVERIFY(transportGoneFirst);
    QVERIFY(!evk.isConnected());
    QCOMPARE(announced.seen(), QStringList());

    KitConnection next(&evk);
    QVERIFY(next.connectKit(interface, name));
    next.disconnectKit();
}

QTEST_MAIN(TestKitConnection)
#include "tst_kitconnection.moc"
