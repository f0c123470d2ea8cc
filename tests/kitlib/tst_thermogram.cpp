/*
 * Checks how Thermogram<ushort> parses a raw payload by its byte count, and how parsing replaces
 * the global frame geometry that frameGeometry() returns and frameLayoutForPayloadSize()
 * describes. Each accepted size picks a layout, fills width, height, header and pixel words, and
 * installs that layout's geometry. Any other size yields an empty thermogram and leaves the
 * geometry as it was. QtTest runs the slots in declaration order and they share that global state,
 * so only the first slot sees the startup geometry. The last slot reads the geometry while other
 * threads set it, to show each read sees one whole layout.
 */
#include "framegeometry.h"
#include "framelayout.h"
#include "payloadbuilder.h"
#include "thermogram.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace libtembraqt5;

namespace {
// A default-constructed geometry, installed by the writer thread as the second of its two
// alternating layouts.
FrameGeometry startupGeometry()
{
    return FrameGeometry();
}
// True only when all seven fields match, so a torn read that mixes fields from two layouts makes
// it false.
bool sameGeometry(const FrameGeometry &a, const FrameGeometry &b)
{
    return a.THERMOGRAM_COLS == b.THERMOGRAM_COLS && a.THERMOGRAM_ROWS == b.THERMOGRAM_ROWS
        && a.LEADING_ROWS == b.LEADING_ROWS && a.FRAME_HEADER_ROWS == b.FRAME_HEADER_ROWS
        && a.LEADING_BYTES == b.LEADING_BYTES && a.FRAME_HEADER_BYTES == b.FRAME_HEADER_BYTES
        && a.FRAME_BYTES == b.FRAME_BYTES;
}
} // namespace

class TestThermogram : public QObject
{
    Q_OBJECT

private slots:
    void geometryBeforeAnyFrame()
    {
        // Runs first: no geometry has been set yet.
        const FrameGeometry g = frameGeometry();
        // The sizes add up: 160 leading bytes + 160 header bytes + 80 × 62 × 2 pixel bytes =
        // 10240.
        QCOMPARE(g.THERMOGRAM_COLS, 80);
        QCOMPARE(g.THERMOGRAM_ROWS, 62);
        QCOMPARE(g.LEADING_ROWS, 1);
        QCOMPARE(g.FRAME_HEADER_ROWS, 1);
        QCOMPARE(g.LEADING_BYTES, 160);
        QCOMPARE(g.FRAME_HEADER_BYTES, 160);
        QCOMPARE(g.FRAME_BYTES, 10240);
    }

    void layouts_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("leadingRows");
        QTest::addColumn<int>("headerOffset");
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<int>("headerKept");
        // Each row satisfies headerOffset + headerBytes + cols × rows × 2 = bytes, e.g. 960 + 320
        // + 160 × 120 × 2 = 39680; the two 50x50 rows differ only in how many bytes come before
        // the pixels.
        QTest::newRow("80x62") << 10240 << 80 << 62 << 1 << 160 << 160 << 80;
        QTest::newRow("160x120") << 39680 << 160 << 120 << 3 << 960 << 320 << 160;
        QTest::newRow("50x50 long header") << 5320 << 50 << 50 << 1 << 160 << 160 << 50;
        QTest::newRow("50x50 short header") << 5200 << 50 << 50 << 1 << 100 << 100 << 50;
    }

    void layouts()
    {
        QFETCH(int, bytes);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, leadingRows);
        QFETCH(int, headerOffset);
        QFETCH(int, headerBytes);
        QFETCH(int, headerKept);

        // The checks below rely on indexPayload giving each 16-bit word its own word index as its
        // value, so a word's value tells where it was read from.
        const Thermogram<ushort> t(tembratest::indexPayload(bytes));
        QCOMPARE(int(t.width), cols);
        QCOMPARE(int(t.height), rows);
        QCOMPARE(int(t.data.size()), cols * rows);
        // Only cols header words are kept, even when the header holds more: all 160 in 160x120,
        // but 50 of the 80 words in the long 50x50 header.
        QCOMPARE(int(t.header.size()), cols);
        const int headerWord0 = headerOffset / 2;
        QCOMPARE(t.firstHeaderWord, headerWord0);
        for (int k = 0; k < headerKept; ++k)
            QCOMPARE(int(t.header[std::size_t(k)]), headerWord0 + k);
        // For 80x62 the pixels start at word (160 + 160) / 2 = 160 and end at word 160 + 4960 − 1
        // = 5119.
        const int pixelWord0 = (headerOffset + headerBytes) / 2;
        QCOMPARE(int(t.data.front()), pixelWord0);
        QCOMPARE(int(t.data.back()), bytes / 2 - 1); // the last pixel is the payload's last word
        // Sampling every 97th pixel spreads the check over the whole range without comparing each
        // of up to 19200 words.
        for (int k = 0; k < cols * rows; k += 97)
            QCOMPARE(int(t.data[std::size_t(k)]), pixelWord0 + k);

        const FrameGeometry g = frameGeometry();
        QCOMPARE(g.THERMOGRAM_COLS, cols);
        QCOMPARE(g.THERMOGRAM_ROWS, rows);
        QCOMPARE(g.LEADING_ROWS, leadingRows);
        QCOMPARE(g.FRAME_HEADER_ROWS, 1);
        QCOMPARE(g.LEADING_BYTES, headerOffset);
        QCOMPARE(g.FRAME_HEADER_BYTES, headerBytes);
        QCOMPARE(g.FRAME_BYTES, bytes);

        const FrameLayout *layout = frameLayoutForPayloadSize(bytes);
        QVERIFY(layout);
        QCOMPARE(layout->pixelOffset, headerOffset + headerBytes);
        QCOMPARE(layout->pixelOffset + cols * rows * 2, bytes);
    }

    void firstHeaderWordIsLittleEndian()
    {
        QByteArray payload(10240, '\0');
        // Bytes 160 and 161 form the header's first word; taking the low byte first gives 0x1234.
        payload[160] = char(0x34);
        payload[161] = char(0x12);
        payload[10238] = char(0xCD);
        payload[10239] = char(0xAB);
        const Thermogram<ushort> t(payload);
        QCOMPARE(t.firstHeaderWord, 0x1234);
        QCOMPARE(int(t.header[0]), 0x1234);
        QCOMPARE(int(t.data.back()), 0xABCD);
    }

    void wrongSizesLeaveGeometry_data()
    {
        QTest::addColumn<int>("bytes");
        // Sizes one off an accepted size (10239, 10241, 39679, 5201), the bare 50x50 pixel byte
        // count 5000, and empty input.
        for (int n : {0, 10239, 10241, 5000, 39679, 5201})
            QTest::addRow("%d", n) << n;
    }

    void wrongSizesLeaveGeometry()
    {
        QFETCH(int, bytes);
        (void)Thermogram<ushort>(tembratest::indexPayload(5200));
        // The 5200-byte parse just above sets a known non-default geometry, so an unchanged result
        // here is not simply the startup one.
        const FrameGeometry before = frameGeometry();
        const Thermogram<ushort> t(tembratest::indexPayload(bytes));
        QVERIFY(t.isEmpty());
        QCOMPARE(t.width, 0u);
        QCOMPARE(t.height, 0u);
        QCOMPARE(t.firstHeaderWord, 0);
        QVERIFY(t.header.empty());
        QVERIFY(sameGeometry(frameGeometry(), before));
        QVERIFY(!frameLayoutForPayloadSize(bytes));
    }

    void readUShortLE()
    {
        QByteArray p("\x01\x02\x03", 3);
        QCOMPARE(int(libtembraqt5::readUShortLE(p, 0)), 0x0201);
        QCOMPARE(int(libtembraqt5::readUShortLE(p, 1)), 0x0302);
        // A word whose high byte lies past the end reads as 0, not as its low byte alone.
        QCOMPARE(int(libtembraqt5::readUShortLE(p, 2)), 0); // high byte past the end
        QCOMPARE(int(libtembraqt5::readUShortLE(p, -1)), 0);
        QCOMPARE(int(libtembraqt5::readUShortLE(QByteArray(), 0)), 0);
    }

    void copiesAreIndependent()
    {
        Thermogram<ushort> a(tembratest::indexPayload(5200));
        // Changing the copy must not reach the original's data or header vectors.
        Thermogram<ushort> b = a;
        b.data[0] = 7;
        b.header[0] = 9;
        QVERIFY(a.data[0] != 7);
        QVERIFY(a.header[0] != 9);
    }

    void geometryReadsAreConsistentWhileBeingSet()
    {
        // Two writers alternate between two layouts; every read must be one or the other whole.
        FrameGeometry big;
        big.THERMOGRAM_COLS = 160;
        big.THERMOGRAM_ROWS = 120;
        big.LEADING_ROWS = 3;
        big.LEADING_BYTES = 960;
        big.FRAME_HEADER_BYTES = 320;
        big.FRAME_BYTES = 39680;
        const FrameGeometry small = startupGeometry();
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop.load()) {
                setFrameGeometry(big);
                setFrameGeometry(small);
            }
        });
        std::thread parser([&] {
            // This thread installs a third layout each time it parses the 5200-byte payload, which
            // is why fifty is also an accepted read.
            const QByteArray p = tembratest::indexPayload(5200);
            while (!stop.load())
                (void)Thermogram<ushort>(p);
        });
        // Fields not set here keep their defaults, which must match what parsing 5200 bytes
        // installs, one leading row and one header row among them.
        FrameGeometry fifty;
        fifty.THERMOGRAM_COLS = 50;
        fifty.THERMOGRAM_ROWS = 50;
        fifty.LEADING_BYTES = 100;
        fifty.FRAME_HEADER_BYTES = 100;
        fifty.FRAME_BYTES = 5200;
        bool allConsistent = true;
        // Up to 20000 reads; the loop stops at the first read that matches none of the three
        // layouts.
        for (int i = 0; i < 20000 && allConsistent; ++i) {
            const FrameGeometry g = frameGeometry();
            allConsistent = sameGeometry(g, big) || sameGeometry(g, small) || sameGeometry(g, fifty);
        }
        // The threads are stopped and joined before the check, because QVERIFY returns early on
        // failure and a std::thread still joinable at scope end calls std::terminate.
        stop = true;
        writer.join();
        parser.join();
        QVERIFY(allConsistent);
    }
};

QTEST_APPLESS_MAIN(TestThermogram)
#include "tst_thermogram.moc"
