/*
 * Drives SerialProcessor's stream parser with whole, split and noisy byte streams, and checks
 * which messages it dispatches, what it logs and which signals it emits. RecordingProcessor
 * overrides handleReceivedMessage to record each parsed message as NAME:data and can pass it on to
 * the real handling, so parsing and handling can be checked apart. Frames come from
 * MessageBuilder, log lines are taken by LogCapture and compared exactly, and signals are seen
 * through QSignalSpy or connected lambdas. The parser keeps a partial message across calls to
 * processNewDataPacket, so many tests check that chunk boundaries never change the result.
 */
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "payloadbuilder.h"
#include "serialprocessor.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>
#include <mutex>
#include <random>

using namespace libtembraqt5;
using tembratest::LogCapture;

namespace {

// Log texts are compared verbatim, so every space and quote here has to match what the processor
// writes.
const QString kLengthError = QStringLiteral("[SerialProcessor::processNewDataPacket] Length Parse Error!");
const QString kNegative = QStringLiteral("[SerialProcessor::processNewDataPacket] Parsed data length is negative!");
QString badCommand(const char *chars)
{
    return QStringLiteral("[SerialProcessor::processNewDataPacket] Parsed bad command. Buffer:  \"%1\"")
        .arg(QLatin1String(chars));
}

// Keeps every dispatched message as "NAME:data" (optionally also running the real handling).
class RecordingProcessor : public SerialProcessor
{
public:
    // With alsoHandle set, the base handling runs after recording, so the real signals are emitted
    // as well.
    explicit RecordingProcessor(bool alsoHandle = false) : mAlsoHandle(alsoHandle) {}
    QList<QByteArray> messages;

protected:
    void handleReceivedMessage(EvkCommand command, const QByteArray &data) override
    {
        messages.append(QByteArray(EvkCommandNames::nameOf(command)) + ':' + data);
        if (mAlsoHandle)
            SerialProcessor::handleReceivedMessage(command, data);
    }

private:
    bool mAlsoHandle;
};

// A single call with the whole stream gives the reference that every chunked feed is compared
// with.
QList<QByteArray> dispatchWhole(const QByteArray &stream)
{
    RecordingProcessor p;
    p.processNewDataPacket(stream);
    return p.messages;
}

// Chunk sizes are drawn from 1 to largest and cut short at the end of the stream; the generator
// comes from the caller, so successive runs continue one seeded sequence.
QList<QByteArray> dispatchInRandomChunks(const QByteArray &stream, std::mt19937 &random, int largest)
{
    RecordingProcessor p;
    std::uniform_int_distribution<int> size(1, largest);
    for (int at = 0; at < stream.size();) {
        const int n = qMin(size(random), int(stream.size()) - at);
        p.processNewDataPacket(stream.mid(at, n));
        at += n;
    }
    return p.messages;
}

// A frame payload with many '#' bytes, some of them starting text that looks like a whole message.
QByteArray payloadWithHashes(int bytes)
{
    // Every 37th byte becomes '#', and a complete RRAL message is written at offset 500 and over
    // the last 13 bytes; a parser that restarted at a '#' inside the data would dispatch extra
    // RRAL messages.
    QByteArray payload = tembratest::indexPayload(bytes);
    for (int i = 0; i < payload.size(); i += 37)
        payload[i] = '#';
    const QByteArray inner = "#0008RRAL01F9";
    payload.replace(500, inner.size(), inner);
    payload.replace(payload.size() - inner.size(), inner.size(), inner);
    return payload;
}

// These cover computed and XXXX checksums, messages with data, and one without data (RRAL).
const QList<QByteArray> kExamples = {
    "#000CWREGB10102DC", "#000ARREGB20275", "#000AGFRA800259", "#0008RRAL01F9",
    "#0012RRSEB9CAC2CBFFXXXX", "#001AWRSEB403CA61C25DCB11FFXXXX",
};

} // namespace

class TestSerialProcessor : public QObject
{
    Q_OBJECT

private slots:
    // Registers the library's metatypes once, so QSignalSpy and the queued cross-thread connection
    // can carry the Thermogram argument.
    void initTestCase() { registerTembraMetaTypes(); }

    void parseUpperHex_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        // Empty text parses as 0; only digits and upper-case A to F are accepted, and any other
        // character, even a sign or a blank, gives -1.
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("length of a message") << QByteArray("000C") << 12;
        QTest::newRow("largest length") << QByteArray("FFFF") << 0xFFFF;
        QTest::newRow("frame length") << QByteArray("9B08") << 0x9B08;
        QTest::newRow("lower case") << QByteArray("000c") << -1;
        QTest::newRow("letter past F") << QByteArray("0G") << -1;
        QTest::newRow("hash") << QByteArray("0#") << -1;
        QTest::newRow("blank") << QByteArray(" 1") << -1;
        QTest::newRow("sign") << QByteArray("-1") << -1;
    }
    void parseUpperHex()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(SerialProcessor::parseUpperHex(text), value);
    }

    void signatures()
    {
        // Some connections are made by signature text.
        SerialProcessor p;
        const QMetaObject *mo = p.metaObject();
        // Lookups use normalized signatures; a renamed signal or a changed argument type breaks
        // string-based connections without a compile error, and this catches it.
        for (const char *signal : {"newWREG()", "newRREG(int)", "newWRSE()",
                                   "newRRSE(QString,QString,QString,QString,QString,QString,QString,QString,QString)",
                                   "newThermogramReady(QByteArray,libtembraqt5::Thermogram<ushort>)",
                                   "tembraTypeChange(bool,bool)", "newSmartDeviceControl(QByteArray,int,int)"})
            QVERIFY2(mo->indexOfSignal(signal) >= 0, signal);
        for (const char *slot : {"processNewDataPacket(QByteArray)", "handleTembraEvkStateChanged(TembraEvkState)"})
            QVERIFY2(mo->indexOfSlot(slot) >= 0, slot);
    }

    // Every example dispatches exactly as when whole, split into two or three chunks anywhere.
    void splitAnywhere_data()
    {
        QTest::addColumn<QByteArray>("message");
        for (const QByteArray &m : kExamples)
            QTest::newRow(m.constData()) << m;
    }
    void splitAnywhere()
    {
        QFETCH(QByteArray, message);
        const QList<QByteArray> whole = dispatchWhole(message);
        QCOMPARE(whole.size(), 1);
        // Characters 5 to 8 are the command, and the data lies between the 9-character header and
        // the 4-character checksum; #000CWREGB10102DC gives WREG:B101.
        QCOMPARE(whole.first(), message.mid(5, 4) + ':' + message.mid(9, message.size() - 13));
        // i and j run over every pair of cut points, the ends included, so empty chunks are fed as
        // well.
        for (int i = 0; i <= message.size(); ++i) {
            for (int j = i; j <= message.size(); ++j) {
                RecordingProcessor p;
                p.processNewDataPacket(message.left(i));
                p.processNewDataPacket(message.mid(i, j - i));
                p.processNewDataPacket(message.mid(j));
                QVERIFY2(p.messages == whole, qPrintable(QStringLiteral("split at %1 and %2").arg(i).arg(j)));
            }
        }
        // Byte by byte: nothing until the last byte, then exactly once.
        RecordingProcessor p;
        // The check runs before each feed, so a dispatch on any byte but the last would fail.
        for (int i = 0; i < message.size(); ++i) {
            QVERIFY(p.messages.isEmpty());
            p.processNewDataPacket(message.mid(i, 1));
        }
        QCOMPARE(p.messages, whole);
    }

    void largeFrameInRandomChunks()
    {
        const QByteArray payload = payloadWithHashes(10240);
        const QByteArray frame = MessageBuilder::message("GFRA", payload, MessageBuilder::Checksum::PLACEHOLDER);
        // Noise before the first '#', an RRAL between the frames, and 3000 bytes of an unfinished
        // frame at the end, which must dispatch nothing.
        const QByteArray stream = QByteArray("noise") + frame + "#0008RRAL01F9" + frame + frame.left(3000);
        const QList<QByteArray> whole = dispatchWhole(stream);
        const QByteArray gfra = "GFRA:" + payload;
        // The RRAL copies inside the payloads are not dispatched, because LENGTH alone decides
        // where each frame ends.
        QCOMPARE(whole, (QList<QByteArray>{gfra, "RRAL:", gfra}));

        // The fixed seed makes any failing chunking reproducible; one generator serves every run,
        // so the eight runs cut the stream differently.
        std::mt19937 random(20260729);
        for (int largest : {1, 7, 300, 4096}) {
            for (int run = 0; run < 8; ++run)
                QVERIFY2(dispatchInRandomChunks(stream, random, largest) == whole,
                         qPrintable(QStringLiteral("chunks up to %1, run %2").arg(largest).arg(run)));
        }
    }

    // What a stream dispatches and logs, fed whole and fed byte by byte.
    void resynchronisation_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("dispatched");
        QTest::addColumn<QStringList>("log");
        using L = QList<QByteArray>;
        const L none;
        const L rral{"RRAL:"};

        // A lower-case c fails the LENGTH parse: one log line and no dispatch.
        QTest::newRow("lower-case LENGTH digit") << QByteArray("#000cWREGB10102DC") << none << QStringList{kLengthError};
        // The search resumes right after the four LENGTH characters.
        QTest::newRow("search resumes after a bad LENGTH")
            << QByteArray("#000c#0008RRAL01F9") << rral << QStringList{kLengthError};
        // '00c#' is read as LENGTH, so its '#' is consumed and the remaining text holds no '#';
        // nothing is dispatched.
        QTest::newRow("hash taken as LENGTH starts nothing")
            << QByteArray("#00c#0008RRAL01F9") << none << QStringList{kLengthError};
        // LENGTH 0 to 7 is below the 8 characters of LENGTH and command, so the data length would
        // be negative; this is logged, and the search goes on past LENGTH and finds the RRAL.
        for (int length = 0; length <= 7; ++length) {
            const QByteArray stream = "#000" + QByteArray::number(length) + "#0008RRAL01F9";
            QTest::newRow(qPrintable(QStringLiteral("LENGTH 000%1").arg(length))) << stream << rral
                                                                                  << QStringList{kNegative};
        }
        // LENGTH 8 is the smallest valid value: a WREG with empty data, then XXXX as its checksum.
        QTest::newRow("LENGTH 0008 carries no data") << QByteArray("#0008WREGXXXX#0008RRAL01F9")
                                                     << L{"WREG:", "RRAL:"} << QStringList();
        QTest::newRow("bad command") << QByteArray("#000CABCDB10102DC") << none << QStringList{badCommand("ABCD")};
        // 0x15 = 8 + 13, so the RRAL message is the bad command's data; it is still dispatched,
        // which shows the search resumes right after the command, not after the data.
        QTest::newRow("bad command whose data holds a message")
            << QByteArray("#0015ABCD#0008RRAL01F9XXXX") << rral << QStringList{badCommand("ABCD")};
        QTest::newRow("lower-case command") << QByteArray("#000Cwreg#0008RRAL01F9") << rral
                                            << QStringList{badCommand("wreg")};
        // The four command characters take in the next '#', so no message starts there.
        QTest::newRow("hash taken as COMMAND starts nothing")
            << QByteArray("#000CWR#0008RRAL01F9") << none << QStringList{badCommand("WR#0")};
        // All 255 byte values other than '#' come before the message and are dropped without a log
        // line.
        QByteArray noise;
        for (int b = 0; b < 256; ++b) {
            if (b != '#')
                noise.append(char(b));
        }
        QTest::newRow("noise before the hash") << noise + "#0008RRAL01F9" << rral << QStringList();
        // The checksum is not verified: ZZZZ still lets the WREG through.
        QTest::newRow("wrong checksum") << QByteArray("#000CWREGB101ZZZZ") << L{"WREG:B101"} << QStringList();
        // The four '#' are taken as the checksum, leaving 0008RRAL01F9 without a '#' of its own,
        // so only the WREG is dispatched.
        QTest::newRow("hashes as checksum") << QByteArray("#000CWREGB101####0008RRAL01F9") << L{"WREG:B101"}
                                            << QStringList();
        QTest::newRow("two messages in order") << QByteArray("#000CWREGB10102DC#0008RRAL01F9")
                                               << L{"WREG:B101", "RRAL:"} << QStringList();
        QTest::newRow("hash inside frame data") << QByteArray("#000AGFRA##XXXX#0008RRAL01F9")
                                                << L{"GFRA:##", "RRAL:"} << QStringList();
        // Each bad start logs once and the parser moves on: G in LENGTH, then LENGTH 3, then
        // command QQQQ, and finally a good WREG.
        QTest::newRow("errors in a row")
            << QByteArray("#00G0#0003#000CQQQQ#000CWREGB10102DC")
            << L{"WREG:B101"} << QStringList{kLengthError, kNegative, badCommand("QQQQ")};
        // One checksum character short: the message waits for more bytes, and nothing is
        // dispatched or logged.
        QTest::newRow("unfinished message") << QByteArray("#000CWREGB10102D") << none << QStringList();
    }
    void resynchronisation()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, dispatched);
        QFETCH(QStringList, log);
        // Both ways of feeding must give the same dispatches and log lines; a fresh capture and
        // processor for each pass keeps them apart.
        for (const bool byteByByte : {false, true}) {
            LogCapture capture;
            RecordingProcessor p;
            if (byteByByte) {
                for (int i = 0; i < stream.size(); ++i)
                    p.processNewDataPacket(stream.mid(i, 1));
            } else {
                p.processNewDataPacket(stream);
            }
            QCOMPARE(p.messages, dispatched);
            QCOMPARE(capture.lines(), log);
        }
    }

    // '#000CWR', 'EGB1' and '0102DC' complete one WREG only with the last chunk; the state changes
    // and the empty chunk between them leave the buffered part untouched.
    void stateChangeAndEmptyChunksDoNotDisturb()
    {
        RecordingProcessor p;
        p.processNewDataPacket("#000CWR");
        p.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
        p.processNewDataPacket(QByteArray());
        p.handleTembraEvkStateChanged(DISCONNECTED);
        p.processNewDataPacket("EGB1");
        QVERIFY(p.messages.isEmpty());
        p.processNewDataPacket("0102DC");
        QCOMPARE(p.messages, (QList<QByteArray>{"WREG:B101"}));
    }

    // Each command: which signal (if any) with which arguments, and the log lines.
    void perCommand_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QStringList>("log");
        const QString wreg = QStringLiteral("[SerialProcessor::handleReceivedMessage] Got WREG");
        const QString wrse = QStringLiteral("[SerialProcessor::handleReceivedMessage] Got WRSE");
        const QString rregLength = QStringLiteral("[SerialProcessor::handleReceivedMessage] Wrong length for RREG");
        const QString rrseLength = QStringLiteral("[SerialProcessor::handleReceivedMessage] Wrong length for RRSE");
        const QString oven = QStringLiteral("[SerialProcessor::handleReceivedMessage] Got OVEN, length =  %1");
        const QString host = QStringLiteral("[SerialProcessor::handleReceivedMessage] Got HOST, length =  %1");

        QTest::newRow("WREG") << QByteArray("WREG") << QByteArray("B101") << QByteArray("newWREG") << QVariantList()
                              << QStringList{"WREG received:  \"B101\"", wreg + " \"B101\""};
        QTest::newRow("WREG empty") << QByteArray("WREG") << QByteArray() << QByteArray("newWREG") << QVariantList()
                                    << QStringList{"WREG received:  \"\"", wreg + " (Empty)"};
        QTest::newRow("WRSE") << QByteArray("WRSE") << QByteArray("B403") << QByteArray("newWRSE") << QVariantList()
                              << QStringList{"WRSE received:  \"B403\"", wrse + " \"B403\""};
        QTest::newRow("WRSE empty") << QByteArray("WRSE") << QByteArray() << QByteArray("newWRSE") << QVariantList()
                                    << QStringList{"WRSE received:  \"\"", wrse + " (Empty)"};

        // RREG data must be exactly two characters, parsed as hex with lower case accepted (3f is
        // 63); characters that do not parse give 0 without a log line.
        const struct { const char *data; int value; } rregs[] = {
            {"3F", 63}, {"3f", 63}, {"00", 0}, {"FF", 255}, {"G1", 0}, {"-1", 0}, {" 1", 0}};
        for (const auto &r : rregs)
            QTest::newRow(qPrintable(QStringLiteral("RREG '%1'").arg(r.data)))
                << QByteArray("RREG") << QByteArray(r.data) << QByteArray("newRREG") << QVariantList{r.value}
                << QStringList();
        // Any other RREG data length logs and emits nothing.
        for (const char *data : {"", "3", "3F0"})
            QTest::newRow(qPrintable(QStringLiteral("RREG '%1'").arg(data)))
                << QByteArray("RREG") << QByteArray(data) << QByteArray() << QVariantList()
                << QStringList{rregLength};

        // A 60-character RRSE of register and value pairs. The arguments are value characters
        // taken by position: the one after BB, those after E0 to E5 joined, those after B2 and B3
        // joined, then each after B9, CA, C2, CB, BA and CD.
        const QByteArray rrse = "BB13E001E102E203E304E405E506B221B305B900CA61C264CBF6BA04CD00";
        const QString quoted = QStringLiteral("\"%1\"").arg(QLatin1String(rrse));
        QTest::newRow("RRSE") << QByteArray("RRSE") << rrse << QByteArray("newRRSE")
                              << QVariantList{"13", "010203040506", "2105", "00", "61", "64", "F6", "04", "00"}
                              << QStringList{"RRSE received:  " + quoted, "dataBytes.length:  60",
                                             "dataStr:  " + quoted, "mt:  \"13\"", "emissivity:  \"61\"",
                                             "sensitivity:  \"64\"", "tempOffset:  \"F6\"", "gain:  \"00\"",
                                             "otf:  \"00\"", "SN:  \"010203040506\"", "FV:  \"2105\""};
        // Data one character short or one over logs after the length line and emits no signal.
        for (const QByteArray &data : {rrse.left(59), rrse + "0"})
            QTest::newRow(qPrintable(QStringLiteral("RRSE of %1").arg(data.size())))
                << QByteArray("RRSE") << data << QByteArray() << QVariantList()
                << QStringList{QStringLiteral("RRSE received:  \"%1\"").arg(QLatin1String(data)),
                               QStringLiteral("dataBytes.length:  %1").arg(data.size()), rrseLength};

        // OVEN and HOST data are two characters for cmd and two for value. A missing part gives 0,
        // a part that is not upper-case hex gives 255, and characters past the fourth are ignored:
        // 01Z gives 1 and 255, and 02 gives 2 and 0.
        const struct { const char *data; int cmd; int value; } smart[] = {
            {"0125", 1, 37}, {"02", 2, 0}, {"", 0, 0}, {"0a25", 255, 37}, {"G125", 255, 37},
            {"01Z", 1, 255}, {"FFFF", 255, 255}, {"012599", 1, 37}};
        for (const auto &s : smart) {
            for (const bool isOven : {true, false}) {
                const QByteArray name = isOven ? "OVEN" : "HOST";
                QTest::newRow(qPrintable(QStringLiteral("%1 '%2'").arg(QLatin1String(name), s.data)))
                    << name << QByteArray(s.data) << QByteArray("newSmartDeviceControl")
                    << QVariantList{QByteArray(s.data), s.cmd, s.value}
                    << QStringList{(isOven ? oven : host).arg(qstrlen(s.data))};
            }
        }

        // Every other command name logs as unsupported and emits nothing; walking EvkCommandNames
        // keeps these rows in step with the command list.
        for (int i = 0; i < EvkCommandNames::size(); ++i) {
            const EvkCommand c = EvkCommandNames::valueAt(i);
            switch (c) {
            case EvkCommand::WREG: case EvkCommand::RREG: case EvkCommand::WRSE: case EvkCommand::RRSE:
            case EvkCommand::GFRA: case EvkCommand::OVEN: case EvkCommand::HOST:
                continue;
            default:
                break;
            }
            const char *name = EvkCommandNames::nameOf(c);
            QTest::newRow(name) << QByteArray(name) << QByteArray("0125") << QByteArray() << QVariantList()
                                << QStringList{QStringLiteral("[SerialProcessor::handleReceivedMessage] Received "
                                                              "cmd ( %1 ) not currenty supported/recognised")
                                                   .arg(QLatin1String(name))};
        }
    }
    void perCommand()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(QStringList, log);

        SerialProcessor p;
        std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *mo = p.metaObject();
        // Starting at methodOffset leaves out QObject's own signals and keeps those
        // SerialProcessor declares; the count of 7 matches the signatures test.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                spies[m.name()] = std::make_unique<QSignalSpy>(&p, m);
        }
        QCOMPARE(int(spies.size()), 7);

        LogCapture capture;
        // PLACEHOLDER is enough here, since the checksum is not checked on receipt.
        p.processNewDataPacket(MessageBuilder::message(command, data, MessageBuilder::Checksum::PLACEHOLDER));
        QCOMPARE(capture.lines(), log);
        // Every signal but the expected one must stay silent; the expected one fires once with
        // exactly these arguments.
        for (const auto &entry : spies) {
            if (entry.first != signal) {
                QVERIFY2(entry.second->isEmpty(), entry.first.constData());
                continue;
            }
            QCOMPARE(entry.second->count(), 1);
            QCOMPARE(entry.second->first(), arguments);
        }
    }

    void frames_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<bool>("quarvel");
        QTest::addColumn<bool>("vantrel");
        // Only these four payload sizes give a thermogram; 39680 sets the first tembraTypeChange
        // mark, 5200 sets the second, and every other size emits both as false.
        QTest::newRow("80x62") << 10240 << true << false << false;
        QTest::newRow("160x120") << 39680 << true << true << false;
        QTest::newRow("50x50 short header") << 5200 << true << false << true;
        QTest::newRow("50x50 long header") << 5320 << true << false << false;
        QTest::newRow("no frame size") << 100 << false << false << false;
        QTest::newRow("no data") << 0 << false << false << false;
    }
    void frames()
    {
        QFETCH(int, bytes);
        QFETCH(bool, emitted);
        QFETCH(bool, quarvel);
        QFETCH(bool, vantrel);

        SerialProcessor p;
        QStringList order;
        QByteArray raw;
        Thermogram<ushort> img;
        QVector<QPair<bool, bool>> flags;
        connect(&p, &SerialProcessor::newThermogramReady, this, [&](QByteArray rawdata, Thermogram<ushort> t) {
            order << "frame";
            raw = rawdata;
            img = t;
        });
        connect(&p, &SerialProcessor::tembraTypeChange, this, [&](bool q, bool v) {
            order << "flags";
            flags.append({q, v});
        });

        // At least 600 bytes are built so the RRAL copy at offset 500 fits, then cut to size; the
        // short rows keep only the '#' marks within their range.
        const QByteArray payload = payloadWithHashes(qMax(bytes, 600)).left(bytes);
        LogCapture capture;
        const QByteArray message = MessageBuilder::message("GFRA", payload, MessageBuilder::Checksum::PLACEHOLDER);
        p.processNewDataPacket(message);
        // A size with no frame layout logs an empty thermogram and emits neither signal.
        if (!emitted) {
            QVERIFY(order.isEmpty());
            QCOMPARE(capture.lines(),
                     QStringList{"[SerialProcessor::handleReceivedMessage] Got empty thermogram after parsing!"});
            return;
        }
        QCOMPARE(capture.lines(), QStringList());
        // The thermogram signal comes before the type signal.
        QCOMPARE(order, (QStringList{"frame", "flags"}));
        QCOMPARE(raw, payload);
        // The expected image is built from the same payload, and its fields are compared one by
        // one.
        const Thermogram<ushort> expected(payload);
        QCOMPARE(img.width, expected.width);
        QCOMPARE(img.height, expected.height);
        QCOMPARE(img.firstHeaderWord, expected.firstHeaderWord);
        QVERIFY(img.data == expected.data);
        QVERIFY(img.header == expected.header);
        QCOMPARE(flags, (QVector<QPair<bool, bool>>{{quarvel, vantrel}}));

        // The marks are sent again with every frame, and follow each frame's size.
        p.processNewDataPacket(message + MessageBuilder::message("GFRA", tembratest::indexPayload(10240),
                                                                 MessageBuilder::Checksum::PLACEHOLDER));
        // The same size sends the same marks again, and the 10240-byte frame after it sends false
        // and false, so nothing carries over from one frame to the next.
        QCOMPARE(flags, (QVector<QPair<bool, bool>>{{quarvel, vantrel}, {quarvel, vantrel}, {false, false}}));
    }

    // A received frame travels to a receiver in another thread as a value.
    void frameCrossesThreads()
    {
        SerialProcessor p;
        QThread thread;
        QObject receiver;
        // The lambda's context object lives in the worker thread, so the queued call runs there
        // and its arguments travel as registered metatypes.
        receiver.moveToThread(&thread);
        thread.start();
        // Written in the receiver's thread, read in this one.
        std::mutex rawMutex;
        QByteArray raw;
        // Copying raw under the lock keeps this read apart from the write in the worker thread.
        const auto received = [&] {
            std::lock_guard<std::mutex> lock(rawMutex);
            return raw;
        };
        connect(&p, &SerialProcessor::newThermogramReady, &receiver,
                [&](QByteArray rawdata, Thermogram<ushort>) {
                    std::lock_guard<std::mutex> lock(rawMutex);
                    raw = rawdata;
                }, Qt::QueuedConnection);
        const QByteArray payload = tembratest::indexPayload(10240);
        p.processNewDataPacket(MessageBuilder::message("GFRA", payload, MessageBuilder::Checksum::PLACEHOLDER));
        // Spins this thread's event loop until the worker has stored the payload, or until 30
        // seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(received(), payload, 30000);
        // The thread is stopped and joined while the captured locals are still alive.
        thread.quit();
        thread.wait();
    }

    // The real handling on top of a chunked stream: one signal per message, none lost or doubled.
    void handlingOfAChunkedStream()
    {
        // Catches the handling's log lines for the whole test; they are not checked here.
        const LogCapture quiet;
        // Records and also handles, so parsing and signal emission run on the same chunks.
        RecordingProcessor p(true);
        QSignalSpy frames(&p, &SerialProcessor::newThermogramReady);
        QSignalSpy writes(&p, &SerialProcessor::newWREG);
        const QByteArray frame = MessageBuilder::message("GFRA", payloadWithHashes(39680),
                                                         MessageBuilder::Checksum::PLACEHOLDER);
        QByteArray stream;
        // Five 39680-byte frames, each followed by a WREG; the '#' marks and RRAL copies inside
        // the payloads must emit nothing.
        for (int i = 0; i < 5; ++i)
            stream += frame + "#000CWREGB10102DC";
        std::mt19937 random(7);
        std::uniform_int_distribution<int> size(1, 4096);
        for (int at = 0; at < stream.size();) {
            const int n = qMin(size(random), int(stream.size()) - at);
            p.processNewDataPacket(stream.mid(at, n));
            at += n;
        }
        // Exactly one signal per message, even though chunks of up to 4096 bytes cut through the
        // frames.
        QCOMPARE(frames.count(), 5);
        QCOMPARE(writes.count(), 5);
        // The raw data of the last frame is the payload alone: 39680 bytes after the 9 header
        // characters.
        QCOMPARE(frames.at(4).at(0).toByteArray(), frame.mid(9, 39680));
    }
};

QTEST_GUILESS_MAIN(TestSerialProcessor)
#include "tst_serialprocessor.moc"
