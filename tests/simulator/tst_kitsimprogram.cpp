#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "serialprocessor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace libtembraqt5;

namespace {
constexpr int kWaitMs = 10000;
const QString kProgram = QStringLiteral(TEMBRA_BINARY_DIR "/simulator/tembra-kit-sim");

QJsonObject readJsonLine(QProcess &process, QByteArray *text = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < kWaitMs)
        process.waitForReadyRead(100);
    if (!process.canReadLine())
        return QJsonObject();
    const QByteArray line = process.readLine();
    if (text)
        *text = line;
    return QJsonDocument::fromJson(line).object();
}
} // namespace

class TestKitSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void helpListsEveryOption()
    {
        QProcess process;
        process.start(kProgram, {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(kWaitMs));
        const QByteArray help = process.readAllStandardOutput();
        for (const char *option : {"--tcp", "--pty", "--profile", "--fps", "--seed", "--http", "--hostname",
                                   "--faults", "--exit-on-eof"})
            QVERIFY2(help.contains(option), option);
    }

    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("profile") << QStringList{"--profile", "64x64"};
        QTest::newRow("fault") << QStringList{"--faults", "split,loud"};
        QTest::newRow("address") << QStringList{"--tcp", "nowhere"};
        QTest::newRow("fps") << QStringList{"--fps", "0"};
    }
    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(kProgram, arguments);
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        QVERIFY(process.readAllStandardOutput().isEmpty()); // never claims to be ready
    }

    void talksOverTcpAndEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("quit") << "quit";
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("end of input") << "eof";
    }
    void talksOverTcpAndEnds()
    {
        QFETCH(QString, ending);
        tembratest::LogCapture quiet;
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("kit"));
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kProgram, {"--tcp", "127.0.0.1:0", "--pty", link, "--http", "127.0.0.1:0", "--fps", "200",
                                 "--seed", "3", "--profile", "160x120", "--exit-on-eof"});
        QVERIFY(process.waitForStarted(kWaitMs));
        QByteArray readyText;
        const QJsonObject ready = readJsonLine(process, &readyText);
        QVERIFY2(readyText.startsWith("{\"ready\":true,\"tcp\":"), readyText.constData());
        QCOMPARE(ready.value("ready").toBool(), true);
        const QString tcp = ready.value("tcp").toString();
        QVERIFY2(tcp.startsWith(QLatin1String("127.0.0.1:")), qPrintable(tcp));
        QVERIFY(ready.value("http").toString().startsWith(QLatin1String("127.0.0.1:")));
        QCOMPARE(QFileInfo(link).symLinkTarget(), ready.value("pty").toString());

        QTcpSocket socket;
        SerialProcessor parser;
        QSignalSpy rrses(&parser, &SerialProcessor::newRRSE);
        QSignalSpy frames(&parser, &SerialProcessor::newThermogramReady);
        QSignalSpy smart(&parser, &SerialProcessor::newSmartDeviceControl);
        connect(&socket, &QTcpSocket::readyRead, &parser, [&] { parser.processNewDataPacket(socket.readAll()); });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), tcp.section(':', -1).toUShort());
        QVERIFY(socket.waitForConnected(kWaitMs));

        socket.write("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        QTRY_COMPARE_WITH_TIMEOUT(rrses.count(), 1, kWaitMs);
        QCOMPARE(rrses.first().at(7).toString(), QStringLiteral("06"));
        QByteArray lineText;
        const QJsonObject line = readJsonLine(process, &lineText);
        QVERIFY2(lineText.startsWith("{\"t_ms\":"), lineText.constData());
        QCOMPARE(line.value("cmd").toString(), QStringLiteral("RRSE"));
        QCOMPARE(line.value("data").toString(), QStringLiteral("BBE0E1E2E3E4E5B2B3B9CAC2CBBACDFF"));
        QVERIFY(line.value("t_ms").toDouble() > 0);

        process.write("oven 01 25\nframes 2\n");
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, kWaitMs);
        QCOMPARE(smart.count(), 1);
        QCOMPARE(smart.first().at(2).toInt(), 0x25);
        QCOMPARE(frames.first().at(0).toByteArray().size(), 39680);

        if (ending == QLatin1String("quit"))
            process.write("quit\n");
        else if (ending == QLatin1String("SIGTERM"))
            process.terminate();
        else
            process.closeWriteChannel();
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestKitSimProgram)
#include "tst_kitsimprogram.moc"
