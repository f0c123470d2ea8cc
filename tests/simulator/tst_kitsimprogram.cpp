/*
 * Runs the built simulator program as a child process and checks its command line and its
 * behaviour from outside. Option parsing is checked through the --help text, through refused
 * values with their messages and exit code 2, and through accepted edge values. The running
 * program prints one JSON ready line with its TCP, HTTP and pseudo-terminal addresses. It answers
 * commands over TCP, which SerialProcessor decodes, takes typed commands on standard input, and
 * logs each received command as a JSON line. It ends on quit, SIGTERM or end of input, and removes
 * its pseudo-terminal link; one test also starts it as a background job of an interactive bash.
 */
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "pseudoterminal.h"
#include "serialprocessor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace libtembraqt5;

namespace {
// Each wait on a child process gives up after 30 seconds.
constexpr int kWaitMs = 30000;
const QString kProgram = QStringLiteral(TEMBRA_BINARY_DIR "/simulator/tembra-kit-sim");

// Waits in 100 ms steps, up to kWaitMs in all, for a whole line. On timeout, or when the line is
// not a JSON object, the result is an empty object. text receives the raw line, newline included,
// only when a line arrived.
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
        // simplified() collapses line breaks and runs of spaces, so a phrase wrapped across lines
        // of the help still matches.
        const QByteArray help = process.readAllStandardOutput().simplified();
        for (const char *option : {"--tcp", "--pty", "--profile", "--fps", "--seed", "--http", "--hostname",
                                   "--faults", "--exit-on-eof"})
            QVERIFY2(help.contains(option), option);
        // Each default a new user would otherwise have to guess.
        for (const char *fallback : {"default 127.0.0.1:3333", "default 80x62", "default 30", "default 1)",
                                     "default tembra-sim", "frames N", "quit"})
            QVERIFY2(help.contains(fallback), fallback);
    }

    // Started with '&' from an interactive shell, it keeps running while the user types on,
    // leaves the typed lines to the shell, and ends on SIGTERM.
    void runsAsABackgroundJob()
    {
        tembratest::PseudoTerminal terminal;
        QVERIFY(terminal.isValid());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("kit"));
        QProcess shell;
        // An interactive shell keeps its history in the home folder: this one's own, also when
        // the test runs outside CTest.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        shell.setProcessEnvironment(environment);
        // All three standard channels go to the terminal, so the shell runs as it would on a real
        // terminal.
        shell.setStandardInputFile(terminal.devicePath());
        shell.setStandardOutputFile(terminal.devicePath());
        shell.setStandardErrorFile(terminal.devicePath());
        // setsid -c starts bash in a new session with the terminal as its controlling terminal,
        // which interactive job control needs; the flags keep start-up files and line editing out.
        shell.start(QStringLiteral("setsid"), {"-c", "bash", "--norc", "--noprofile", "--noediting", "-i"});
        QVERIFY(shell.waitForStarted(kWaitMs));
        QByteArray seen;
        // Waits until the terminal has shown the text (typed input is not echoed in raw mode).
        auto waitFor = [&](const QByteArray &text) {
            QElapsedTimer timer;
            timer.start();
            while (!seen.contains(text) && timer.elapsed() < 30000)
                seen += terminal.read(-1, 100);
            return seen.contains(text);
        };
        // Port 0 lets the system choose a free port, which the program then reports in its ready
        // line.
        QVERIFY(terminal.write(QStringLiteral("'%1' --tcp 127.0.0.1:0 --pty '%2' &\n").arg(kProgram, link).toUtf8()));
        QVERIFY2(waitFor("\"ready\":true"), seen.constData());
        QVERIFY2(waitFor("\"pty\""), seen.constData());
        // The chosen port is read back from the ready line as it reached the terminal.
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("\"tcp\":\"127\\.0\\.0\\.1:(\\d+)\"")).match(QString::fromUtf8(seen));
        QVERIFY2(port.hasMatch(), seen.constData());

        // Typed while the job runs: the shell gets it, the job keeps answering.
        QVERIFY(terminal.write("echo typed-$((6*7))\n"));
        QVERIFY2(waitFor("typed-42"), seen.constData());
        // jobs prints the job's state; bash would show Stopped had terminal job control stopped
        // the background job.
        QVERIFY(terminal.write("jobs\n"));
        QVERIFY(terminal.write("echo list$((1+1))ed\n"));
        QVERIFY2(waitFor("list2ed"), seen.constData());
        // Checked only after list2ed has arrived, which comes after the jobs output, so the state
        // has already been printed.
        QVERIFY2(!seen.contains("Stopped"), seen.constData());
        QTcpSocket socket;
        SerialProcessor parser;
        QSignalSpy rrses(&parser, &SerialProcessor::newRRSE);
        // Everything that arrives on the socket goes straight into the parser, which emits newRRSE
        // once it holds a whole reply.
        connect(&socket, &QTcpSocket::readyRead, &parser, [&] { parser.processNewDataPacket(socket.readAll()); });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port.captured(1).toUShort());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        QTRY_COMPARE_WITH_TIMEOUT(rrses.count(), 1, 30000);

        // wait %1 returns the job's exit status, which the echo prints.
        QVERIFY(terminal.write("kill -TERM %1; wait %1; echo status=$?\n"));
        // The first wait catches the status line; the second one then requires the status to be
        // zero.
        QVERIFY2(waitFor("status="), seen.constData());
        QVERIFY2(waitFor("status=0"), seen.constData());
        // The program removes its pseudo-terminal link when it ends.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(terminal.write("exit\n"));
        QVERIFY(shell.waitForFinished(30000));
    }

    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // %1 is replaced by each refused value to build the expected message.
        const QString fps = QStringLiteral("bad --fps: %1 (a number from 0.01 to 1000)");
        const QString period = QStringLiteral("bad --frame-period: %1 (a number from 1 to 100000)");
        QTest::newRow("profile") << QStringList{"--profile", "64x64"} << "unknown profile: 64x64";
        QTest::newRow("fault") << QStringList{"--faults", "split,loud"} << "unknown fault: loud";
        // Only a prefix is compared, so the part of the hint after the comma is left unchecked.
        QTest::newRow("address") << QStringList{"--tcp", "nowhere"} << "bad --tcp: nowhere (HOST:PORT,";
        // Numbers outside their range, or no numbers at all.
        for (const char *value : {"0", "-1", "1e-300", "1e-9", "0.009", "1000.5", "1e308", "inf", "-inf", "nan", "fast"})
            QTest::addRow("fps %s", value) << QStringList{"--fps", value} << fps.arg(value);
        // The period must be a number from 1 to 100000: 0.5 and 100001 fall just outside, and an
        // empty value is refused as well.
        for (const char *value : {"0", "0.5", "-3", "100001", "1e-300", "inf", "nan", ""})
            QTest::addRow("frame period %s", value) << QStringList{"--frame-period", value} << period.arg(value);
        // The rate --frame-period overrides is checked too.
        QTest::newRow("fps beside a period") << QStringList{"--fps", "1e-300", "--frame-period", "33"}
                                             << fps.arg("1e-300");
        // 4294967296 is one more than the largest seed; 1.5 and 1e3 are refused because the seed
        // must be a whole number, while --frame-period accepts 1e5.
        for (const char *value : {"-1", "4294967296", "1.5", "1e3"})
            QTest::addRow("seed %s", value) << QStringList{"--seed", value}
                                            << QStringLiteral("bad --seed: %1 (a whole number from 0 to 4294967295)").arg(value);
        // 65536 is one past the largest port number; the hint after the opening bracket is not
        // compared.
        for (const char *value : {"127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:1e3"})
            QTest::addRow("tcp %s", value) << QStringList{"--tcp", value} << QStringLiteral("bad --tcp: %1 (").arg(value);
        QTest::newRow("http port") << QStringList{"--http", "127.0.0.1:99999"} << "bad --http: 127.0.0.1:99999 (";
        for (const char *value : {"slow:-1", "slow:600001", "slow:1e9", "slow:nan"})
            QTest::addRow("fault %s", value)
                << QStringList{"--faults", QStringLiteral("split,%1").arg(value)}
                << QStringLiteral("bad --faults: %1 (slow:MS takes a whole number from 0 to 600000)").arg(value);
    }
    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        // Were a value let through, the program would end at once, without input, and say ready.
        process.setStandardInputFile(QProcess::nullDevice());
        QStringList all = arguments + QStringList{"--exit-on-eof"};
        // Port 0 lets the system pick a free port, so a port already in use cannot be the reason
        // the program ends.
        if (!arguments.contains(QStringLiteral("--tcp"))) // else its own address is the one to check
            all << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0");
        process.start(kProgram, all);
        QVERIFY(process.waitForFinished(kWaitMs));
        // A refused argument gives a normal exit with code 2, not a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        // The message must follow the program's name and a colon; startsWith leaves the rest of
        // the text free.
        QVERIFY2(error.startsWith(QStringLiteral("tembra-kit-sim: ") + message), qPrintable(error));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty()); // never claims to be ready
    }

    // The ends of each range are taken.
    void edgeValuesAreTaken_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("slowest rate") << QStringList{"--fps", "0.01"};
        QTest::newRow("fastest rate") << QStringList{"--fps", "1000"};
        QTest::newRow("shortest period") << QStringList{"--frame-period", "1"};
        QTest::newRow("longest period") << QStringList{"--frame-period", "1e5"};
        QTest::newRow("seeds") << QStringList{"--seed", "4294967295"};
        QTest::newRow("longest delay") << QStringList{"--faults", "slow:600000"};
    }
    void edgeValuesAreTaken()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        // With no input and --exit-on-eof, accepted arguments make the program start, report ready
        // and end at once with status 0.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(kProgram, arguments + QStringList{"--tcp", "127.0.0.1:0", "--exit-on-eof"});
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        // ready must be the first key on the first line of output.
        QVERIFY(process.readAllStandardOutput().startsWith("{\"ready\":true"));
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
        // The child's standard error goes to this test's own, so only standard output is read as
        // JSON lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // 200 frames per second and a fixed seed; the 160x120 profile makes each frame 39680
        // bytes.
        process.start(kProgram, {"--tcp", "127.0.0.1:0", "--pty", link, "--http", "127.0.0.1:0", "--fps", "200",
                                 "--seed", "3", "--profile", "160x120", "--exit-on-eof"});
        QVERIFY(process.waitForStarted(kWaitMs));
        QByteArray readyText;
        const QJsonObject ready = readJsonLine(process, &readyText);
        // The raw text is checked because QJsonObject does not keep key order; the line must begin
        // with ready and then tcp.
        QVERIFY2(readyText.startsWith("{\"ready\":true,\"tcp\":"), readyText.constData());
        QCOMPARE(ready.value("ready").toBool(), true);
        const QString tcp = ready.value("tcp").toString();
        QVERIFY2(tcp.startsWith(QLatin1String("127.0.0.1:")), qPrintable(tcp));
        QVERIFY(ready.value("http").toString().startsWith(QLatin1String("127.0.0.1:")));
        // The --pty path must be a symbolic link to the pseudo-terminal device named in the ready
        // line.
        QCOMPARE(QFileInfo(link).symLinkTarget(), ready.value("pty").toString());

        QTcpSocket socket;
        SerialProcessor parser;
        QSignalSpy rrses(&parser, &SerialProcessor::newRRSE);
        QSignalSpy frames(&parser, &SerialProcessor::newThermogramReady);
        QSignalSpy smart(&parser, &SerialProcessor::newSmartDeviceControl);
        connect(&socket, &QTcpSocket::readyRead, &parser, [&] { parser.processNewDataPacket(socket.readAll()); });
        // The port is the text after the last colon of the reported address.
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), tcp.section(':', -1).toUShort());
        QVERIFY(socket.waitForConnected(kWaitMs));

        socket.write("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        QTRY_COMPARE_WITH_TIMEOUT(rrses.count(), 1, kWaitMs);
        QCOMPARE(rrses.first().at(7).toString(), QStringLiteral("06"));
        QByteArray lineText;
        // Each command received over TCP appears on standard output as a JSON line with a positive
        // time in milliseconds, the command name and its data.
        const QJsonObject line = readJsonLine(process, &lineText);
        QVERIFY2(lineText.startsWith("{\"t_ms\":"), lineText.constData());
        QCOMPARE(line.value("cmd").toString(), QStringLiteral("RRSE"));
        QCOMPARE(line.value("data").toString(), QStringLiteral("BBE0E1E2E3E4E5B2B3B9CAC2CBBACDFF"));
        QVERIFY(line.value("t_ms").toDouble() > 0);

        // Two commands on standard input. The first must reach the client as one
        // smart-device-control message whose third argument is 0x25, from the typed 25; the second
        // sends two frames.
        process.write("oven 01 25\nframes 2\n");
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, kWaitMs);
        QCOMPARE(smart.count(), 1);
        QCOMPARE(smart.first().at(2).toInt(), 0x25);
        QCOMPARE(frames.first().at(0).toByteArray().size(), 39680);

        // All three endings must exit normally with status 0 and remove the link.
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
