/*
 * Tests BareFrameWrapper, which takes a raw byte stream of bare frames, cut anywhere, and gives
 * back complete GFRA messages that SerialProcessor can parse. The helpers build frames that differ
 * by their index, join them into a stream with an optional partial frame at the end, and cut that
 * stream into chunks of given or seeded random sizes. The tests check the message layout, check
 * that any cutting yields the same messages while less than one frame stays pending, and check
 * that reset drops what is pending. A final test checks that the parser reads every wrapped frame
 * with its size and header word.
 */
#include "bareframewrapper.h"
#include "metatypes.h"
#include "payloadbuilder.h"
#include "serialprocessor.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace libtembraqt5;

namespace {

constexpr int kFrame = BareFrameWrapper::kFrameBytes;

// A bare frame: the header row (word 0 = index) and the pixel rows of an 80 x 62 payload,
// with '#' bytes among them.
QByteArray bareFrame(int index)
{
    // The first argument is the payload's byte count: 10240 bytes are 64 rows of 80 words. Word 80
    // starts the second row and carries the index.
    const QByteArray payload = tembratest::payloadWithWords(10240, [index](int word) {
        if (word == 80)
            return quint16(index);
        // Every fifth word is 0x2323, two '#' bytes, which is the byte each message starts with;
        // '#' therefore also turns up inside frames.
        return quint16(word % 5 == 0 ? 0x2323 : 2950 + word % 97 + index);
    });
    // Dropping the first 160-byte row leaves 10080 bytes: the header row, whose word 0 is the
    // index, then 62 pixel rows.
    return payload.mid(160);
}

QByteArray stream(int frames, int extraBytes = 0)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out.append(bareFrame(i));
    // The trailing partial frame is the next frame's first extraBytes bytes, so completing it
    // later gives a real frame.
    return out + bareFrame(frames).left(extraBytes);
}

// Cuts the stream into chunks of the given sizes, repeating the last size to the end.
QList<QByteArray> chunked(const QByteArray &bytes, const QList<int> &sizes)
{
    QList<QByteArray> chunks;
    int at = 0;
    for (int i = 0; at < bytes.size(); ++i) {
        // sizes must be non-empty with positive entries, or at never advances and the loop does
        // not end.
        const int size = sizes.at(qMin(i, sizes.size() - 1));
        chunks.append(bytes.mid(at, size));
        at += size;
    }
    return chunks;
}

QList<int> randomSizes(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    QList<int> sizes;
    for (int i = 0; i < count; ++i)
        sizes.append(int(random.bounded(1, 3 * kFrame)));
    return sizes;
}

} // namespace

class TestBareFrameWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void frameMessageLayout()
    {
        const QByteArray frame = bareFrame(7);
        // Laid out as '#', "2808", "GFRA", 160 '0' bytes, the frame and "XXXX"; the 160 zeros plus
        // the 10080-byte frame make the 10240 counted below, 10253 bytes in all.
        const QByteArray expected = QByteArray("#2808GFRA") + QByteArray(160, '0') + frame + "XXXX";
        QCOMPARE(BareFrameWrapper::frameMessage(frame), expected);
        QCOMPARE(expected.size(), 1 + 4 + 4 + 10240 + 4);
    }

    // However the stream is cut, the same whole frames come out, and a partial frame waits.
    void anyChunkingGivesTheSameFrames_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("one chunk") << QList<int>{4 * kFrame};
        QTest::newRow("frame by frame") << QList<int>{kFrame};
        QTest::newRow("one byte short, then one") << QList<int>{kFrame - 1, 1};
        QTest::newRow("one byte over") << QList<int>{kFrame + 1};
        QTest::newRow("1000 bytes") << QList<int>{1000};
        QTest::newRow("tcp segments") << QList<int>{1448};
        QTest::newRow("single bytes") << QList<int>{1};
        QTest::newRow("random 1") << randomSizes(1, 40);
        QTest::newRow("random 2") << randomSizes(2, 40);
    }

    void anyChunkingGivesTheSameFrames()
    {
        QFETCH(const QList<int>, sizes);
        const int frames = 3;
        // 4321 bytes of a fourth frame stay behind, since they are less than one frame.
        const int extra = 4321;
        QByteArray expected;
        for (int i = 0; i < frames; ++i)
            expected.append(BareFrameWrapper::frameMessage(bareFrame(i)));

        BareFrameWrapper wrapper;
        QByteArray out;
        const QByteArray bytes = stream(frames, extra);
        for (const QByteArray &chunk : chunked(bytes, sizes)) {
            out.append(wrapper.wrap(chunk));
            // After every chunk fewer than kFrame bytes may wait, so each whole frame must come
            // out as soon as it is complete.
            QVERIFY(wrapper.pendingBytes() < kFrame);
            QVERIFY(wrapper.wrap(QByteArray()).isEmpty());  // an empty chunk gives and loses nothing
        }
        QCOMPARE(out, expected);
        QCOMPARE(wrapper.pendingBytes(), extra);

        // The partial frame completes with the next chunk.
        const QByteArray rest = bareFrame(frames).mid(extra);
        // The rest of frame 3 completes it; the two extra bytes start the next frame and stay
        // pending.
        QCOMPARE(wrapper.wrap(rest + "ab"), BareFrameWrapper::frameMessage(bareFrame(frames)));
        QCOMPARE(wrapper.pendingBytes(), 2);

        wrapper.reset();
        QCOMPARE(wrapper.pendingBytes(), 0);
        QCOMPARE(wrapper.wrap(bareFrame(9)), BareFrameWrapper::frameMessage(bareFrame(9)));
    }

    // The wrapped stream, fed to the parser in arbitrary chunks, yields every frame intact.
    void parserReadsEveryFrame()
    {
        BareFrameWrapper wrapper;
        SerialProcessor parser;
        QList<Thermogram<ushort>> frames;
        QList<QByteArray> payloads;
        connect(&parser, &SerialProcessor::newThermogramReady, this,
                [&](const QByteArray &raw, const Thermogram<ushort> &img) {
                    payloads.append(raw);
                    frames.append(img);
                });
        for (const QByteArray &chunk : chunked(stream(5), randomSizes(3, 20)))
            parser.processNewDataPacket(wrapper.wrap(chunk));

        QCOMPARE(frames.size(), 5);
        for (int i = 0; i < frames.size(); ++i) {
            // The parser's raw payload is the 160 zero bytes the wrapper adds plus the bare frame,
            // and firstHeaderWord is the index written at word 80.
            QCOMPARE(payloads.at(i), QByteArray(160, '0') + bareFrame(i));
            QCOMPARE(frames.at(i).width, 80u);
            QCOMPARE(frames.at(i).height, 62u);
            QCOMPARE(frames.at(i).firstHeaderWord, i);
        }
    }
};

QTEST_GUILESS_MAIN(TestBareFrameWrapper)
#include "tst_bareframewrapper.moc"
