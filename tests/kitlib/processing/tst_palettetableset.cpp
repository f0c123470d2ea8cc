/*
 * Tests PaletteTableSet, which holds one colour lookup table per ColorPalette. Each table is
 * checked as a 256 x 1 CV_8UC3 matrix of BGR entries equal to the corresponding make*Table factory
 * output. The tests also check the BGR values at anchor entries and the exact formulas behind the
 * BEZIER, GRAYSCALE and IRON_GLOW tables. Other checks cover plateaus and monotone stretches in
 * several curves, the absence of large steps, and that the committed palettetables.inc matches
 * what the Python generator writes now. The small helpers below read one channel of one entry or
 * test it over an inclusive entry range. All tests share the single mSet member owned by the test
 * object.
 */
#include "processing/palettetableset.h"

#include <QtTest>

#include <opencv2/core.hpp>

#include <cmath>

using namespace libtembraqt5;

namespace {

using Bgr = cv::Vec3b;

// Tables are one column of 256 rows, so the entry is the row; ch is 0 blue, 1 green, 2 red.
int channel(const cv::Mat &table, int entry, int ch)
{
    return table.at<Bgr>(entry, 0)[ch];
}

// True when every entry from first to last inclusive has the given value in that channel.
bool flat(const cv::Mat &t, int ch, int first, int last, int value)
{
    for (int i = first; i <= last; ++i)
        if (channel(t, i, ch) != value)
            return false;
    return true;
}

// Non-decreasing from first to last inclusive; each entry is compared with the next, so last is
// the final entry read.
bool rising(const cv::Mat &t, int ch, int first, int last)
{
    for (int i = first; i < last; ++i)
        if (channel(t, i, ch) > channel(t, i + 1, ch))
            return false;
    return true;
}

// Non-increasing from first to last inclusive, compared pairwise like rising.
bool falling(const cv::Mat &t, int ch, int first, int last)
{
    for (int i = first; i < last; ++i)
        if (channel(t, i, ch) < channel(t, i + 1, ch))
            return false;
    return true;
}

int maxOf(const cv::Mat &t, int ch, int first, int last)
{
    // Starts at 0 and takes the maximum over the inclusive range; the channel range is 0..255.
    int m = 0;
    for (int i = first; i <= last; ++i)
        m = std::max(m, channel(t, i, ch));
    return m;
}

int minOf(const cv::Mat &t, int ch, int first, int last)
{
    // Starts at 255 and takes the minimum, mirroring maxOf.
    int m = 255;
    for (int i = first; i <= last; ++i)
        m = std::min(m, channel(t, i, ch));
    return m;
}

constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Every 32nd entry, with the last one 255 because 256 is past the end of the table.
const int kRowEntries[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// One palette's expected BGR triples at each of the nine kRowEntries, with a name used in test row
// labels.
struct AnchorRows
{
    const char *name;
    ColorPalette palette;
    int rows[9][3];
};

// Blue, green, red at entries 0, 32, ..., 224, 255.
const AnchorRows kRows[] = {
    {"INFERNO", ColorPalette::INFERNO, {{4, 0, 1}, {74, 9, 40}, {110, 8, 92}, {106, 31, 139}, {85, 54, 185},
                                        {50, 90, 224}, {6, 143, 243}, {49, 205, 240}, {163, 255, 245}}},
    {"HEATED_IRON", ColorPalette::HEATED_IRON, {{0, 0, 0}, {142, 0, 63}, {165, 2, 145}, {125, 34, 202}, {61, 83, 239},
                                                {8, 138, 254}, {0, 191, 255}, {74, 235, 255}, {254, 254, 254}}},
    {"BLACK_BODY", ColorPalette::BLACK_BODY, {{0, 0, 0}, {16, 21, 57}, {25, 29, 110}, {34, 33, 168}, {25, 78, 202},
                                              {4, 125, 224}, {4, 177, 229}, {93, 221, 238}, {255, 255, 255}}},
    {"PLASMA", ColorPalette::PLASMA, {{135, 0, 47}, {162, 0, 92}, {168, 0, 135}, {150, 28, 172}, {120, 70, 202},
                                      {92, 108, 226}, {64, 150, 242}, {35, 198, 245}, {21, 250, 228}}},
    {"COOLWARM", ColorPalette::COOLWARM, {{192, 76, 59}, {234, 130, 98}, {254, 176, 141}, {249, 208, 184},
                                          {221, 221, 221}, {173, 196, 245}, {123, 154, 244}, {77, 96, 222},
                                          {39, 11, 181}}},
    {"IRON_GLOW", ColorPalette::IRON_GLOW, {{255, 255, 255}, {191, 191, 191}, {126, 126, 126}, {62, 62, 62},
                                            {9, 0, 0}, {136, 1, 116}, {49, 57, 224}, {13, 171, 247},
                                            {249, 255, 255}}},
    {"RAINBOW", ColorPalette::RAINBOW, {{74, 3, 1}, {154, 61, 0}, {223, 113, 0}, {60, 171, 67}, {3, 215, 212},
                                        {19, 174, 253}, {59, 33, 251}, {112, 101, 251}, {208, 233, 255}}},
    {"BEZIER", ColorPalette::BEZIER, {{0, 0, 0}, {16, 31, 72}, {16, 47, 133}, {20, 91, 191}, {28, 124, 222},
                                      {56, 172, 252}, {94, 201, 255}, {147, 232, 255}, {240, 232, 255}}},
};

} // namespace


class TestPaletteTableSet : public QObject
{
    Q_OBJECT

    PaletteTableSet mSet;

private slots:
    void tablesPerPalette()
    {
        const std::pair<ColorPalette, cv::Mat> expected[] = {
            {ColorPalette::INFERNO, PaletteTableSet::makeInfernoTable()},
            {ColorPalette::HEATED_IRON, PaletteTableSet::makeHeatedIronTable()},
            {ColorPalette::BLACK_BODY, PaletteTableSet::makeBlackBodyTable()},
            {ColorPalette::PLASMA, PaletteTableSet::makePlasmaTable()},
            {ColorPalette::COOLWARM, PaletteTableSet::makeCoolwarmTable()},
            {ColorPalette::IRON_GLOW, PaletteTableSet::makeIronGlowTable()},
            {ColorPalette::GRAYSCALE, PaletteTableSet::makeGrayscaleTable()},
            {ColorPalette::RAINBOW, PaletteTableSet::makeRainbowTable()},
        };
        // Each held table must match its factory output entry for entry.
        for (const auto &[palette, table] : expected) {
            const cv::Mat &held = mSet.table(palette);
            QCOMPARE(held.rows, 256);
            QCOMPARE(held.cols, 1);
            QCOMPARE(held.type(), CV_8UC3);
            QCOMPARE(cv::norm(held, table, cv::NORM_INF), 0.0);
        }
        // BEZIER has no factory in the list above, so only its type is checked here.
        QCOMPARE(mSet.table(ColorPalette::BEZIER).type(), CV_8UC3);
        // For these three palettes, table() returns an empty matrix.
        for (ColorPalette builtIn : {ColorPalette::BONE, ColorPalette::OCEAN, ColorPalette::SUMMER})
            QVERIFY(mSet.table(builtIn).empty());
        // Nine different tables.
        const ColorPalette tables[] = {ColorPalette::INFERNO, ColorPalette::HEATED_IRON, ColorPalette::BLACK_BODY,
                                       ColorPalette::PLASMA,  ColorPalette::COOLWARM,    ColorPalette::IRON_GLOW,
                                       ColorPalette::GRAYSCALE, ColorPalette::BEZIER,    ColorPalette::RAINBOW};
        // Every ordered pair of the nine tables must differ somewhere, which is 72 comparisons.
        for (ColorPalette a : tables)
            for (ColorPalette b : tables)
                if (a != b)
                    QVERIFY(cv::norm(mSet.table(a), mSet.table(b), cv::NORM_INF) > 0.0);
    }

    void anchorRows_data()
    {
        QTest::addColumn<ColorPalette>("palette");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("red");
        // Eight palettes times nine entries gives 72 rows, labelled like "INFERNO 32"; the rows
        // after these probe entries between anchors.
        for (const AnchorRows &table : kRows)
            for (int k = 0; k < 9; ++k)
                QTest::addRow("%s %d", table.name, kRowEntries[k])
                    << table.palette << kRowEntries[k] << table.rows[k][0] << table.rows[k][1] << table.rows[k][2];
        // Entry 31 is the last of BEZIER's first segment. Red is 0 + 31 * (72 / 32) = 31 * 2 = 62,
        // while blue (16 / 32) and green (31 / 32) truncate to a step of 0.
        QTest::newRow("BEZIER 31") << ColorPalette::BEZIER << 31 << 0 << 0 << 62;
        // Entry 159 is i = 31 in segment 4. Green is 124 + 31 * (48 / 32 = 1) = 155, while blue
        // (28 / 32) and red (30 / 32) truncate to 0.
        QTest::newRow("BEZIER 159") << ColorPalette::BEZIER << 159 << 28 << 155 << 222;
        QTest::newRow("GRAYSCALE 14") << ColorPalette::GRAYSCALE << 14 << 14 << 14 << 14;
        // 15 is in the list of entries stored one below their index, so it reads 14 like entry 14.
        QTest::newRow("GRAYSCALE 15") << ColorPalette::GRAYSCALE << 15 << 14 << 14 << 14;
        QTest::newRow("GRAYSCALE 16") << ColorPalette::GRAYSCALE << 16 << 16 << 16 << 16;
        QTest::newRow("GRAYSCALE 255") << ColorPalette::GRAYSCALE << 255 << 255 << 255 << 255;
        // 255 * 64 / 127 is about 128.5, which lround takes to 129.
        QTest::newRow("IRON_GLOW 63") << ColorPalette::IRON_GLOW << 63 << 129 << 129 << 129;
        QTest::newRow("IRON_GLOW 127") << ColorPalette::IRON_GLOW << 127 << 0 << 0 << 0;
    }
    void anchorRows()
    {
        QFETCH(ColorPalette, palette);
        QFETCH(int, entry);
        QFETCH(int, blue);
        QFETCH(int, green);
        QFETCH(int, red);
        const cv::Mat &table = mSet.table(palette);
        QCOMPARE(channel(table, entry, kBlue), blue);
        QCOMPARE(channel(table, entry, kGreen), green);
        QCOMPARE(channel(table, entry, kRed), red);
    }

    // The three tables with exact rules, entry by entry.
    void ruleTables()
    {
        const cv::Mat &bezier = mSet.table(ColorPalette::BEZIER);
        // Anchor values per channel (blue, green, red) at entries 0, 32, ..., 224, 255. The ninth
        // column is read only as the end of the last segment.
        const int anchors[3][9] = {{0, 16, 16, 20, 28, 56, 94, 147, 255},
                                   {0, 31, 47, 91, 124, 172, 201, 232, 255},
                                   {0, 72, 133, 191, 222, 252, 255, 255, 255}};
        // Within segment k, entry k * 32 + i adds i times the integer-divided rise per entry.
        // Because the division truncates, a segment can end short of the next anchor and then
        // jump, for example red from 62 at entry 31 to 72 at entry 32.
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 8; ++k)
                for (int i = 0; i < 32; ++i)
                    QCOMPARE(channel(bezier, k * 32 + i, ch), anchors[ch][k] + i * ((anchors[ch][k + 1] - anchors[ch][k]) / 32));

        // Entries whose grey value is one less than the index; every other entry equals its index.
        const QSet<int> lower = {15,  23,  27,  30,  46,  47,  53,  54,  60,  61,  85,  87,  92,  94,
                                 99,  101, 106, 108, 113, 115, 120, 122, 127, 165, 170, 174, 175, 179,
                                 184, 188, 189, 193, 198, 202, 203, 207, 211, 212, 216, 217, 221, 225,
                                 226, 230, 231, 235, 239, 240, 244, 245, 249, 253, 254};
        // Guards the literal list against a lost or duplicated number.
        QCOMPARE(lower.size(), 53);
        const cv::Mat &grey = mSet.table(ColorPalette::GRAYSCALE);
        const cv::Mat &glow = mSet.table(ColorPalette::IRON_GLOW);
        for (int v = 0; v < 256; ++v) {
            for (int ch = 0; ch < 3; ++ch) {
                // All three grey channels are equal.
                QCOMPARE(channel(grey, v, ch), lower.contains(v) ? v - 1 : v);
                // The first half of IRON_GLOW is a grey ramp from 255 at entry 0 down to 0 at
                // entry 127, rounded half away from zero.
                if (v < 128)
                    QCOMPARE(channel(glow, v, ch), static_cast<int>(std::lround(255.0 * (127 - v) / 127)));
            }
        }
    }

    void shapes()
    {
        const cv::Mat &inferno = mSet.table(ColorPalette::INFERNO);
        // INFERNO green peaks at a plateau of 9 on entries 22..32 within 0..45 and is lower on
        // either side. It then holds 2 on 46..52 before rising to the end.
        QVERIFY(flat(inferno, kGreen, 22, 32, 9) && maxOf(inferno, kGreen, 0, 45) == 9);
        QVERIFY(channel(inferno, 21, kGreen) < 9 && channel(inferno, 33, kGreen) < 9);
        QVERIFY(flat(inferno, kGreen, 46, 52, 2) && channel(inferno, 45, kGreen) > 2 && channel(inferno, 53, kGreen) > 2);
        QVERIFY(rising(inferno, kGreen, 52, 255));

        const cv::Mat &iron = mSet.table(ColorPalette::HEATED_IRON);
        // HEATED_IRON blue peaks at 167 on 53..57, falls to 0 by entry 167, stays at 0 through
        // 192, then rises. Red holds 255 on 167..227, falls to a minimum of 245 on 248..250, then
        // rises again.
        QVERIFY(flat(iron, kBlue, 53, 57, 167) && maxOf(iron, kBlue, 0, 192) == 167);
        QVERIFY(channel(iron, 52, kBlue) < 167 && channel(iron, 58, kBlue) < 167);
        QVERIFY(falling(iron, kBlue, 57, 167) && channel(iron, 166, kBlue) > 0);
        QVERIFY(flat(iron, kBlue, 167, 192, 0) && channel(iron, 193, kBlue) > 0 && rising(iron, kBlue, 192, 255));
        QVERIFY(flat(iron, kRed, 167, 227, 255) && channel(iron, 166, kRed) < 255 && channel(iron, 228, kRed) < 255);
        QVERIFY(flat(iron, kRed, 248, 250, 245) && minOf(iron, kRed, 228, 255) == 245);
        QVERIFY(channel(iron, 247, kRed) > 245 && channel(iron, 251, kRed) > 245);
        QVERIFY(falling(iron, kRed, 227, 248) && rising(iron, kRed, 250, 255));

        const cv::Mat &body = mSet.table(ColorPalette::BLACK_BODY);
        // BLACK_BODY blue peaks at 35 on 98..102, then stays between 3 and 6 on 149..214. It jumps
        // from 6 to 17 at entry 215 and rises from there.
        QVERIFY(flat(body, kBlue, 98, 102, 35) && maxOf(body, kBlue, 0, 214) == 35);
        QVERIFY(channel(body, 97, kBlue) < 35 && channel(body, 103, kBlue) < 35);
        QVERIFY(minOf(body, kBlue, 149, 214) >= 3 && maxOf(body, kBlue, 149, 214) <= 6 && channel(body, 148, kBlue) > 6);
        QVERIFY(channel(body, 214, kBlue) == 6 && channel(body, 215, kBlue) == 17 && rising(body, kBlue, 215, 255));

        const cv::Mat &plasma = mSet.table(ColorPalette::PLASMA);
        // PLASMA green is 0 through entry 81 and rises from there; red peaks at 246 on the plateau
        // 207..219.
        QVERIFY(flat(plasma, kGreen, 0, 81, 0) && channel(plasma, 82, kGreen) > 0 && rising(plasma, kGreen, 81, 255));
        QVERIFY(flat(plasma, kRed, 207, 219, 246) && maxOf(plasma, kRed, 0, 255) == 246);
        QVERIFY(channel(plasma, 206, kRed) < 246 && channel(plasma, 220, kRed) < 246);

        const cv::Mat &cool = mSet.table(ColorPalette::COOLWARM);
        // Blue dominates below entry 128 and red above it; entry 128 itself, the grey middle 221,
        // 221, 221, is left out.
        for (int v = 0; v < 256; ++v) {
            if (v < 128)
                QVERIFY(channel(cool, v, kBlue) > channel(cool, v, kRed));
            else if (v > 128)
                QVERIFY(channel(cool, v, kRed) > channel(cool, v, kBlue));
        }

        const cv::Mat &glow = mSet.table(ColorPalette::IRON_GLOW);
        // IRON_GLOW blue falls from 141 at entry 175 to 59 at 191. It then steps from 30 to 39 at
        // entry 240 and climbs by exactly 14 per entry, so 39 + 15 * 14 = 249 at entry 255,
        // matching its anchor row.
        QVERIFY(channel(glow, 175, kBlue) == 141 && channel(glow, 191, kBlue) == 59 && falling(glow, kBlue, 175, 191));
        QVERIFY(channel(glow, 239, kBlue) == 30 && channel(glow, 240, kBlue) == 39);
        for (int v = 240; v < 255; ++v)
            QCOMPARE(channel(glow, v + 1, kBlue) - channel(glow, v, kBlue), 14);
    }

    // Between the anchor rows every literal table changes smoothly (no step above 16).
    void noJumps()
    {
        for (const AnchorRows &rows : kRows) {
            if (rows.palette == ColorPalette::BEZIER)
                continue; // steps at its segment ends by design
            const cv::Mat &table = mSet.table(rows.palette);
            // Compares each entry with the next, so v stops at 254, and checks every channel
            // against the step limit of 16.
            for (int v = 0; v < 255; ++v)
                for (int ch = 0; ch < 3; ++ch)
                    QVERIFY2(std::abs(channel(table, v + 1, ch) - channel(table, v, ch)) <= 16,
                             qPrintable(QStringLiteral("%1 entry %2").arg(rows.name).arg(v)));
        }
    }

    // The committed lists are exactly what the generator writes (and its own checks pass).
    void generatedListsAreCurrent()
    {
        // Skipped rather than failed on machines without this interpreter.
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python))
            QSKIP("no /usr/bin/python3");
        // TEMBRA_SOURCE_DIR must be defined by the build for this string to compile.
        const QString dir = QStringLiteral(TEMBRA_SOURCE_DIR "/kitlib/processing");
        // The temporary directory and the generated file in it are removed when out goes out of
        // scope.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString generated = out.filePath(QStringLiteral("palettetables.inc"));
        QProcess process;
        // The script takes the output path as its argument.
        process.start(python, {dir + QStringLiteral("/palettegen/palettegen.py"), generated});
        // The process has 30 seconds to finish; a non-zero exit code fails the test with its
        // standard error as the message.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QFile a(generated);
        QFile b(dir + QStringLiteral("/palettetables.inc"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // A byte-for-byte comparison, so any difference in formatting or values fails.
        QVERIFY(a.readAll() == b.readAll());
    }

    void bezierWithTooFewAnchors()
    {
        // A single anchor per channel, passed with a count of 1.
        const std::int32_t one[1] = {200};
        const cv::Mat table = PaletteTableSet::makeBezierTable(one, one, one, 1);
        QCOMPARE(table.type(), CV_8UC3);
        QCOMPARE(table.rows, 256);
        // Still a 256-row CV_8UC3 table, but every entry is zero. reshape(1) is needed because
        // countNonZero accepts only a single channel.
        QCOMPARE(cv::countNonZero(table.reshape(1)), 0);
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPaletteTableSet)
#include "tst_palettetableset.moc"
