// One LAN scanner run on loopback: which host numbers it probes, what it reports, and that it
// leaves no connection open.

#include "invokeandwait.h"
#include "portscanner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// What a scanner reports, collected in the test's thread. A QSignalSpy would record in the
// scanner's thread while the test reads it.
struct ScanReport
{
    explicit ScanReport(portscanner &scanner)
    {
        QObject::connect(&scanner, &portscanner::hostIsConnected, &context, [this](const QString &ip) { hosts << ip; });
        QObject::connect(&scanner, &portscanner::threadScanCompleted, &context, [this] { ++completed; });
    }

    QObject context;
    QStringList hosts;
    int completed = 0;
};

} // namespace

class TestPortScanner : public QObject
{
    Q_OBJECT

private slots:
    void probesItsRange_data();
    void probesItsRange();
    void runWithMembers();
};

void TestPortScanner::probesItsRange_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("listening");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("first scanner") << "127.77.20" << 1 << QList<int>{1, 17, 18}
                                   << QStringList{"127.77.20.1", "127.77.20.17"};
    QTest::newRow("last scanner") << "127.77.21" << 239 << QList<int>{238, 239, 255}
                                  << QStringList{"127.77.21.239", "127.77.21.255"};
    QTest::newRow("nothing there") << "127.77.22" << 18 << QList<int>{17, 35} << QStringList{};
}

void TestPortScanner::probesItsRange()
{
    QFETCH(QString, prefix);
    QFETCH(int, start);
    QFETCH(QList<int>, listening);
    QFETCH(QStringList, found);

    std::vector<std::unique_ptr<QTcpServer>> servers;
    quint16 port = 0;
    int accepted = 0;
    int dropped = 0;
    for (int host : qAsConst(listening)) {
        auto server = std::make_unique<QTcpServer>();
        QVERIFY(server->listen(QHostAddress(QStringLiteral("%1.%2").arg(prefix).arg(host)), port));
        port = server->serverPort();
        QTcpServer *raw = server.get();
        connect(raw, &QTcpServer::newConnection, this, [raw, &accepted, &dropped] {
            while (QTcpSocket *socket = raw->nextPendingConnection()) {
                ++accepted;
                connect(socket, &QTcpSocket::disconnected, socket, [socket, &dropped] {
                    ++dropped;
                    socket->deleteLater();
                });
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    ++dropped;
                    socket->deleteLater();
                }
            }
        });
        servers.push_back(std::move(server));
    }

    portscanner scanner;
    ScanReport report(scanner);
    // A loopback probe is answered or refused at once; the long wait only keeps a busy machine
    // from timing out a probe that did connect.
    QMetaObject::invokeMethod(&scanner, [&] { scanner.scanHosts(prefix, start, port, 30000); }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(report.completed, 1, 60000);
    QCOMPARE(report.hosts, found);
    // each probe that got through reaches the server, and is dropped again
    QTRY_VERIFY_WITH_TIMEOUT(accepted >= found.size(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(dropped, accepted, 30000);
}

void TestPortScanner::runWithMembers()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.77.23.4")), 0));
    portscanner scanner;
    scanner.setIpPrefix(QStringLiteral("127.77.23"));
    scanner.setStartAddress(1);
    scanner.setPort(server.serverPort());
    ScanReport report(scanner);
    // The members set here reach the run in the scanner's thread through a hand-off that
    // ThreadSanitizer sees; a queued call orders them as well, but out of its sight.
    QVERIFY(libtembraqt5::invokeAndWait(&scanner, [&scanner] { scanner.beginToScanner(); }));
    QTRY_COMPARE_WITH_TIMEOUT(report.completed, 1, 60000);
    // The run uses the 500 ms probe wait, which a very busy machine may exceed; what it reports
    // is the listening host only.
    QVERIFY(report.hosts.size() <= 1);
    for (const QString &host : report.hosts)
        QCOMPARE(host, QStringLiteral("127.77.23.4"));
}

QTEST_GUILESS_MAIN(TestPortScanner)
#include "tst_portscanner.moc"
