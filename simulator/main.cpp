// tembra-kit-sim: a software evaluation kit over TCP and/or a pseudo-terminal.
#include "kitprofile.h"
#include "kitsimulator.h"
#include "simfaults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QVector>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

using namespace tembrasim;

namespace {
// A connected socket pair: the signal handler writes one byte into end 0, and a QSocketNotifier on
// end 1 sees it in the event loop, where quitting is allowed. Both ends stay -1 when socketpair
// fails, and then no handler is installed.
int gSignalPipe[2] = {-1, -1};

// The range text shown when --tcp or --http is given a value that parseHostPort rejects.
constexpr char kHostPortRange[] = "HOST:PORT, an address or localhost and a port from 0 to 65535";

// Set by the first SIGINT or SIGTERM and never cleared, so every later one of either takes the
// _exit path in handleSignal.
volatile sig_atomic_t gSignalled = 0;

void handleSignal(int)
{
    // A second signal ends at once, whatever the event loop is doing.
    if (gSignalled)
        ::_exit(1);
    // Only async-signal-safe work happens here: a flag store and one write; quitting the event
    // loop waits for the notifier on the other end of the pair.
    gSignalled = 1;
    const char c = 1;
    // A failed write is ignored; the flag is already set, so a second signal still ends the
    // process.
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &c, 1);
}

// Standard input is the terminal of an interactive shell that runs us as a background job:
// reading it would stop us ("Stopped (tty input)") and take the shell's input.
bool isBackgroundOfTerminal()
{
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    // tcgetpgrp fails when standard input is no terminal (a pipe, a file), so that case counts as
    // foreground and input is read at once.
    return foreground >= 0 && foreground != ::getpgrp();
}

// One JSON object per line, members in the order given (readers may look at the first one).
using JsonMembers = QVector<QPair<QString, QJsonValue>>;

void printJson(const JsonMembers &members)
{
    // The line is built by hand, not from a QJsonObject, so that the members keep the order given.
    QByteArray line = "{";
    for (const auto &member : members) {
        // Only the opening brace is in the line before the first member, so a comma goes before
        // every member but the first.
        if (line.size() > 1)
            line += ',';
        // A one-element array gives the encoded value between its brackets.
        const QByteArray pair = QJsonDocument(QJsonArray{member.first, member.second}).toJson(QJsonDocument::Compact);
        const int comma = pair.indexOf("\",") + 1;
        line += pair.mid(1, comma - 1) + ':' + pair.mid(comma + 1, pair.size() - comma - 2);
    }
    line += "}\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed after each line so that a reader on a pipe sees the ready line and each message at
    // once, not when a buffer fills.
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "tembra-kit-sim: %s\n", qPrintable(text));
}

QString numberText(double value)
{
    // Twelve significant digits print the fps and period bounds without trailing noise: 0.01 gives
    // "0.01" and 1000 / 0.01 gives "100000".
    return QString::number(value, 'g', 12);
}

// Says that an option's value lies outside what it takes, named by its range.
void refuseValue(const QCommandLineOption &option, const QString &value, const QString &range)
{
    // Names the option by its first name, e.g. "bad --fps: 0 (a number from 0.01 to 1000)".
    printError(QStringLiteral("bad --%1: %2 (%3)").arg(option.names().constFirst(), value, range));
}

// The option's value as a number from min to max; false, said on standard error, for any other
// value (nan and inf are in no range).
bool numberInRange(const QCommandLineParser &parser, const QCommandLineOption &option, double min, double max,
                   double *value)
{
    bool ok = false;
    const QString text = parser.value(option);
    const double number = text.toDouble(&ok);
    // The test is written as the negation of "inside", because every comparison with nan is false.
    // The inverted form lets nan fail, where "number < min || number > max" would let it pass.
    if (!ok || !(number >= min && number <= max)) {
        refuseValue(option, text, QStringLiteral("a number from %1 to %2").arg(numberText(min), numberText(max)));
        return false;
    }
    *value = number;
    return true;
}

// "HOST:PORT" with an address literal (IPv6 in brackets) or "localhost".
bool parseHostPort(const QString &text, QHostAddress *address, quint16 *port)
{
    // The last colon splits off the port, so the colons of an IPv6 host stay in the host. 0 means
    // an empty host and -1 means no colon; both are refused.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    // "[::1]:0" gives host "::1" and port 0. Brackets are stripped only as a pair; a lone bracket
    // is left for setAddress to refuse.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // An empty or non-numeric port fails toUInt. 65536 parses but is refused by the range check.
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    if (host == QLatin1String("localhost"))
        *address = QHostAddress(QHostAddress::LocalHost);
    else if (!address->setAddress(host))
        return false;
    *port = quint16(p);
    return true;
}

// One command line from standard input; false when it asks to quit.
bool runCommand(KitSimulator &sim, const QString &line)
{
    // simplified() folds runs of whitespace, so "  frames   3 " splits into exactly two words.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    // Only the verb is case-insensitive; "OVEN 1a FF" and "oven 1A ff" both send command 0x1A with
    // value 0xFF.
    const QString verb = words.first().toLower();
    if (verb == QLatin1String("quit"))
        return false;
    bool ok1 = false;
    bool ok2 = false;
    if ((verb == QLatin1String("oven") || verb == QLatin1String("host")) && words.size() == 3) {
        const int cmd = words.at(1).toInt(&ok1, 16);
        const int value = words.at(2).toInt(&ok2, 16);
        // Negative hex such as "-1" parses as ok, so the 0 to 0xFF bounds keep each number to one
        // byte.
        if (ok1 && ok2 && cmd >= 0 && cmd <= 0xFF && value >= 0 && value <= 0xFF) {
            sim.sendSmartDeviceMessage(verb == QLatin1String("oven") ? libtembraqt5::EvkCommand::OVEN
                                                                      : libtembraqt5::EvkCommand::HOST,
                                       cmd, value);
            return true;
        }
    } else if (verb == QLatin1String("frames") && words.size() == 2) {
        const int count = words.at(1).toInt(&ok1);
        // "frames 0" is accepted and sends nothing.
        if (ok1 && count >= 0) {
            sim.sendFrames(count);
            return true;
        }
    }
    // Reached for an unknown verb, a wrong word count or a bad number alike. The error goes to
    // standard error and reading continues, so standard output keeps only JSON lines.
    printError(QStringLiteral("unknown command: %1").arg(line.trimmed()));
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tembra-kit-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A software Tembra evaluation kit over TCP and/or a pseudo-terminal.\n"
        "Prints one JSON line when ready, then one per message received.\n"
        "Standard input takes one command a line: oven CC VV and host CC VV (send an OVEN or HOST\n"
        "message, hexadecimal command and value), frames N (send N frames now), quit.\n"
        "Run as a background job of a terminal, it reads no commands until brought to the\n"
        "foreground. SIGINT and SIGTERM end it."));
    parser.addHelpOption();
    const QCommandLineOption tcpOption(QStringLiteral("tcp"),
                                       QStringLiteral("Listen for one TCP client at HOST:PORT; others are closed at once while it is connected "
                                                      "(port 0 picks one; default 127.0.0.1:3333)."),
                                       QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:3333"));
    const QCommandLineOption noTcpOption(QStringLiteral("no-tcp"), QStringLiteral("Do not listen on TCP (default: listen)."));
    const QCommandLineOption ptyOption(QStringLiteral("pty"),
                                       QStringLiteral("Also create a pseudo-terminal, symlinked at PATH (default: none)."),
                                       QStringLiteral("PATH"));
    const QCommandLineOption profileOption(QStringLiteral("profile"),
                                           QStringLiteral("Kit identity and frame size: %1 (default 80x62).")
                                               .arg(KitProfile::names().join(QStringLiteral(", "))),
                                           QStringLiteral("NAME"), QStringLiteral("80x62"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"),
                                       QStringLiteral("Frame rate at frame-rate divider 1, %1 to %2; register B4 divides it (default 30).")
                                           .arg(numberText(KitSimulator::kMinFps), numberText(KitSimulator::kMaxFps)),
                                       QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption periodOption(QStringLiteral("frame-period"),
                                          QStringLiteral("Frame period in ms at divider 1, %1 to %2, instead of --fps (default: from --fps).")
                                              .arg(numberText(1000 / KitSimulator::kMaxFps),
                                                   numberText(1000 / KitSimulator::kMinFps)),
                                          QStringLiteral("MS"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the scene and the noise (default 1)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption httpOption(QStringLiteral("http"),
                                        QStringLiteral("Serve the information document GET /info at HOST:PORT (default: not served)."),
                                        QStringLiteral("HOST:PORT"));
    const QCommandLineOption hostnameOption(QStringLiteral("hostname"),
                                            QStringLiteral("Host name in the information document (default tembra-sim)."),
                                            QStringLiteral("NAME"), QStringLiteral("tembra-sim"));
    const QCommandLineOption faultsOption(
        QStringLiteral("faults"),
        QStringLiteral("Comma-separated: silent, slow:MS (0 to %1), short-replies, bad-frame-size, garbage, split, bare, "
                       "http-stall, http-badjson, http-huge (default: none).")
            .arg(SimFaults::kMaxSlowMs),
        QStringLiteral("LIST"));
    const QCommandLineOption eofOption(QStringLiteral("exit-on-eof"),
                                       QStringLiteral("End when standard input closes, or at once without one (default: keep running)."));
    parser.addOptions({tcpOption, noTcpOption, ptyOption, profileOption, fpsOption, periodOption, seedOption,
                       httpOption, hostnameOption, faultsOption, eofOption});
    // process() handles --help and unknown options itself and ends the program there.
    parser.process(app);

    KitSimulator sim;
    if (!sim.setProfile(parser.value(profileOption))) {
        printError(QStringLiteral("unknown profile: %1").arg(parser.value(profileOption)));
        // Exit code 2 is used for every bad option value, while 1 is kept for an endpoint that
        // cannot be opened.
        return 2;
    }
    // Every number is checked, also one that another option overrides.
    double fps = 0;
    if (!numberInRange(parser, fpsOption, KitSimulator::kMinFps, KitSimulator::kMaxFps, &fps))
        return 2;
    if (parser.isSet(periodOption)) {
        double period = 0;
        // The period bounds are the fps bounds turned over: 1000 / 1000 = 1 ms and 1000 / 0.01 =
        // 100000 ms.
        if (!numberInRange(parser, periodOption, 1000 / KitSimulator::kMaxFps, 1000 / KitSimulator::kMinFps, &period))
            return 2;
        // E.g. --frame-period 40 gives 1000 / 40 = 25 fps, which replaces the already checked
        // --fps value.
        fps = 1000 / period;
    }
    sim.setFps(fps);
    bool ok = false;
    const uint seed = parser.value(seedOption).toUInt(&ok);
    if (!ok) {
        refuseValue(seedOption, parser.value(seedOption),
                    QStringLiteral("a whole number from 0 to %1").arg(std::numeric_limits<uint>::max()));
        return 2;
    }
    SimFaults faults;
    QString faultError;
    if (!SimFaults::parse(parser.value(faultsOption), &faults, &faultError)) {
        // The parser reports a bad slow value with its "slow:" text, so it gets the range message.
        // Any other error text is taken as a fault name.
        if (faultError.startsWith(QLatin1String("slow:")))
            refuseValue(faultsOption, faultError, QStringLiteral("slow:MS takes a whole number from 0 to %1")
                                                      .arg(SimFaults::kMaxSlowMs));
        else
            printError(QStringLiteral("unknown fault: %1").arg(faultError));
        return 2;
    }
    sim.setFaults(faults);
    // Set after setProfile, which resets the scene, so the scene runs from this seed.
    sim.setSeed(seed);
    sim.setHostname(parser.value(hostnameOption));

    // "ready" comes first so that a reader can tell this line from the message lines by its first
    // member.
    JsonMembers ready{{QStringLiteral("ready"), true}};
    if (!parser.isSet(noTcpOption)) {
        QHostAddress address;
        quint16 port = 0;
        if (!parseHostPort(parser.value(tcpOption), &address, &port)) {
            refuseValue(tcpOption, parser.value(tcpOption), QString::fromLatin1(kHostPortRange));
            return 2;
        }
        if (!sim.listenTcp(address, port)) {
            printError(QStringLiteral("cannot listen on %1: %2").arg(parser.value(tcpOption), sim.tcpErrorString()));
            return 1;
        }
        // tcpHostPort gives the bound port, so with port 0 the line names the port actually
        // chosen.
        ready.append({QStringLiteral("tcp"), sim.tcpHostPort()});
    }
    if (parser.isSet(ptyOption)) {
        QString error;
        if (!sim.openPty(parser.value(ptyOption), &error)) {
            printError(QStringLiteral("cannot create the pseudo-terminal: %1").arg(error));
            return 1;
        }
        ready.append({QStringLiteral("pty"), sim.ptyDevicePath()});
    }
    if (parser.isSet(httpOption)) {
        QHostAddress address;
        quint16 port = 0;
        if (!parseHostPort(parser.value(httpOption), &address, &port)) {
            refuseValue(httpOption, parser.value(httpOption), QString::fromLatin1(kHostPortRange));
            return 2;
        }
        if (!sim.listenHttp(address, port)) {
            printError(QStringLiteral("cannot listen on %1").arg(parser.value(httpOption)));
            return 1;
        }
        // Uses hostPortText for the same reason, putting an IPv6 address in brackets.
        ready.append({QStringLiteral("http"), KitSimulator::hostPortText(sim.httpAddress(), sim.httpPort())});
    }

    QObject::connect(&sim, &KitSimulator::messageReceived, &app, [](const ReceivedMessage &m) {
        // t_ms is rounded to three decimals: 12.3456789 gives 12345.6789, which rounds to 12346
        // and prints as 12.346.
        printJson({{QStringLiteral("t_ms"), double(qRound64(m.tMs() * 1000)) / 1000},
                   {QStringLiteral("cmd"), QString::fromLatin1(libtembraqt5::EvkCommandNames::nameOf(m.command))},
                   {QStringLiteral("data"), QString::fromLatin1(m.data)}});
    });

    // SIGINT and SIGTERM end the event loop cleanly (the pty link is removed on the way out).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        struct sigaction action = {};
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read that blocks must return, so the signal is seen in every state.
        action.sa_flags = 0;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        // The notifier is parented to the application, which deletes it on the way out.
        auto *notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char c;
            // Drains the one byte written by the handler before the loop is asked to end.
            [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[1], &c, 1);
            QCoreApplication::quit();
        });
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Reading a terminal from the background would stop us; the signal is then refused (read
    // fails with EIO) and reading waits until we are in the foreground again.
    ::signal(SIGTTIN, SIG_IGN);
    // Decides what happens on end of input: without the option, the simulator keeps serving after
    // standard input closes.
    const bool exitOnEof = parser.isSet(eofOption);
    QByteArray input;
    QSocketNotifier *stdinNotifier = nullptr;
    QTimer foregroundPoll;
    // While in the background, the simulator looks every 500 ms at whether it has become the
    // foreground job; no signal reports this.
    foregroundPoll.setInterval(500);
    QObject::connect(&foregroundPoll, &QTimer::timeout, &app, [&] {
        if (!isBackgroundOfTerminal()) {
            foregroundPoll.stop();
            // stdinNotifier is always set here, because the poll only starts through
            // waitForForeground, which runs after the notifier exists.
            stdinNotifier->setEnabled(true);
        }
    });
    auto waitForForeground = [&] {
        // Disabled while waiting, or a terminal that polls readable would call readInput again and
        // again.
        stdinNotifier->setEnabled(false);
        foregroundPoll.start();
    };
    auto readInput = [&] {
        if (isBackgroundOfTerminal()) {
            waitForForeground();
            return;
        }
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // EAGAIN and EINTR are passing states; the notifier stays on and fires again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // With SIGTTIN ignored, a background read of the terminal fails with EIO instead of
        // stopping the process. EIO from anything but a terminal falls through and is treated as
        // the end.
        if (n < 0 && errno == EIO && ::isatty(STDIN_FILENO)) {
            waitForForeground();
            return;
        }
        if (n <= 0) {
            // At end of input the descriptor polls readable for ever, so the notifier is turned
            // off to stop readInput from running in a loop.
            stdinNotifier->setEnabled(false);
            if (exitOnEof)
                QCoreApplication::quit();
            return;
        }
        input.append(buffer, int(n));
        int newline;
        // Only whole lines run; a partial line stays in input. "frames 3\nove" runs frames 3 and
        // keeps "ove" for the next read.
        while ((newline = input.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(input.left(newline));
            input.remove(0, newline + 1);
            // After quit the lines still buffered are not run.
            if (!runCommand(sim, line)) {
                QCoreApplication::quit();
                return;
            }
        }
    };
    // F_GETFD fails when descriptor 0 is not open at all, e.g. when the program was started with
    // standard input closed.
    if (::fcntl(STDIN_FILENO, F_GETFD) >= 0) {
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, readInput);
        if (isBackgroundOfTerminal())
            waitForForeground();
    } else if (exitOnEof) {
        // Deferred because quit() does nothing before exec() has started the loop; queued, it ends
        // the loop right after the ready line.
        QTimer::singleShot(0, &app, &QCoreApplication::quit); // no input at all counts as its end
    }

    printJson(ready);
    const int rc = app.exec();
    // Runs after the loop ends, from quit, a signal or end of input, so the endpoints close and
    // the pty link goes before exit.
    sim.close();
    return rc;
}
