/*
 * Tests the calibration helper, its histogram peak search and its line fit. Frames are built as a
 * header row followed by runs of pixels at fixed deci-Kelvin values and are fed to
 * CalibrationHelper. The resulting calibration points and fits are checked against numbers worked
 * out by hand. The fast peak searches are compared with their plain-loop forms on fixed and seeded
 * random histograms, including degenerate widths and bin counts. Logging, debug images and short
 * input are covered as well.
 */
#include "calibrationhelper.h"
#include "calibrationmath.h"
#include "logcapture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// 80 x 62 = 4960 pixels, so each region list below sums to 4960 and fills the frame exactly.
constexpr int kCols = 80;
constexpr int kRows = 62;

// A run of consecutive pixels that share one deci-Kelvin value; frameWords lays the runs out in
// order.
struct Region
{
    int pixels;
    quint16 deciKelvin;
};

// One 80 x 62 frame as the runner hands it over: the header row, then the pixels region by region.
std::vector<quint16> frameWords(const QVector<Region> &regions, quint16 dieCentiKelvin = 30315)
{
    // The header row is all zero except word 2, the die temperature in centi-Kelvin; the default
    // 30315 is the 30.00 °C that pointFromFrame expects as sensorTemp.
    std::vector<quint16> words(size_t(kCols), 0);
    words[2] = dieCentiKelvin;
    for (const Region &region : regions)
        words.insert(words.end(), size_t(region.pixels), region.deciKelvin);
    // Pads with zeros to 80 x 63 = 5040 words, one header row plus 62 pixel rows.
    words.resize(size_t(kCols * (kRows + 1)), 0);
    return words;
}

bool sameFloat(float a, float b)
{
    // An absolute tolerance for computed fit results, where an exact float comparison is too
    // strict.
    return std::fabs(a - b) <= 1e-4f;
}

// Histograms that are hard on a sliding-window search: ties, plateaus, spikes, edges, ramps.
std::vector<float> adversarialHistogram(QRandomGenerator &random, int bins, int kind)
{
    std::vector<float> h(size_t(bins), 0.0f);
    switch (kind) {
    case 0: // small counts, ties everywhere
        for (float &v : h)
            v = float(random.bounded(4));
        break;
    case 1: // plateaus of random length and height
        for (int i = 0; i < bins;) {
            const int run = 1 + int(random.bounded(40));
            const float v = float(random.bounded(6));
            for (int k = 0; k < run && i < bins; ++k, ++i)
                h[size_t(i)] = v;
        }
        break;
    case 2: // a few spikes on zero, some of the same height, some at the edges
        for (int k = 0; k < 1 + int(random.bounded(8)); ++k)
            h[size_t(random.bounded(bins))] = float(1 + random.bounded(3) * 1000);
        if (random.bounded(2))
            h.front() = 5000.0f;
        if (random.bounded(2))
            h.back() = 5000.0f;
        break;
    case 3: // ramps up or down
        for (int i = 0; i < bins; ++i)
            h[size_t(i)] = float(random.bounded(2) ? i / 3 : (bins - i) / 3);
        break;
    case 4: // all equal
        std::fill(h.begin(), h.end(), 7.0f);
        break;
    default: // distinct real counts
        for (float &v : h)
            v = float(random.generateDouble() * 100.0);
        break;
    }
    return h;
}

std::vector<float> threeRegionHistogram()
{
    // The counts 1500, 960 and 2500 at bins 249, 299 and 349 match the three-region frame of
    // pointFromFrame_data.
    std::vector<float> h(size_t(CalibrationHelper::kHistogramBins), 0.0f);
    h[249] = 1500;
    h[299] = 960;
    h[349] = 2500;
    return h;
}

} // namespace

// Lets the QTest data table carry Region vectors.
Q_DECLARE_METATYPE(QVector<Region>)

class TestCalibrationHelper : public QObject
{
    Q_OBJECT

private slots:
    void pointFromFrame_data();
    void pointFromFrame();
    void equalReferencesAreLogged();
    void peaksNeverAtTheEdges_data();
    void peaksNeverAtTheEdges();
    void peakSearch_data();
    void peakSearch();
    void fitOfThreePoints();
    void fitOfCloseSensorTemperatures();
    void fitWithFewerThanTwoPointsIsNotANumber();
    void pointsAccumulateOverCalls();
    void shortInputMakesNoPoint();
    void debugImagesOnlyWhenAsked();
    void fastSearchMatchesPlainLoop();
    void fastShrinkingSearchMatchesPlainLoop();
    void deadPixelSearchMatchesPlainLoop();
};

void TestCalibrationHelper::pointFromFrame_data()
{
    QTest::addColumn<QVector<Region>>("regions");
    QTest::addColumn<float>("ta");
    QTest::addColumn<float>("tbb");
    QTest::addColumn<bool>("point");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("offset");

    // The regions are 100 dK (10 degrees) apart, the same as the gap between the 25 and 35 °C
    // references, hence gain 1.
    const QVector<Region> two{{2000, 2981}, {2960, 3081}};
    QTest::newRow("two regions") << two << 25.0f << 35.0f << true << 1.0f << -0.1f;
    // Equal pixel counts make two histogram peaks of the same height, and no point is expected.
    QTest::newRow("equal counts") << QVector<Region>{{2480, 2981}, {2480, 3081}} << 25.0f << 35.0f << false << 0.0f
                                  << 0.0f;
    // The middle region is the smallest, and the point still comes out as in the two-region row.
    QTest::newRow("three regions") << QVector<Region>{{1500, 2981}, {960, 3031}, {2500, 3081}} << 25.0f << 35.0f
                                   << true << 1.0f << -0.1f;
    QTest::newRow("uniform") << QVector<Region>{{4960, 2981}} << 25.0f << 35.0f << false << 0.0f << 0.0f;
    // Swapped references give the same point as the two-region row.
    QTest::newRow("Tbb below Ta") << two << 35.0f << 25.0f << true << 1.0f << -0.1f;
    QTest::newRow("equal references") << two << 30.0f << 30.0f << false << 0.0f << 0.0f;
    // A gap of 0.005 degrees between the references still counts as equal.
    QTest::newRow("nearly equal references") << two << 30.0f << 30.005f << false << 0.0f << 0.0f;
    QTest::newRow("Ta not a number") << two << std::numeric_limits<float>::quiet_NaN() << 35.0f << false << 0.0f
                                     << 0.0f;
    QTest::newRow("Tbb infinite") << two << 25.0f << std::numeric_limits<float>::infinity() << false << 0.0f << 0.0f;
    // A single pixel at 0 or 65535 takes the place of one region pixel, keeping 4960 in total, and
    // the expected point stays the same.
    QTest::newRow("dead pixel 0") << QVector<Region>{{1, 0}, {1999, 2981}, {2960, 3081}} << 25.0f << 35.0f << true
                                  << 1.0f << -0.1f;
    QTest::newRow("dead pixel 65535") << QVector<Region>{{1999, 2981}, {2960, 3081}, {1, 65535}} << 25.0f << 35.0f
                                      << true << 1.0f << -0.1f;
    QTest::newRow("both dead pixels") << QVector<Region>{{1, 0}, {1998, 2981}, {2960, 3081}, {1, 65535}} << 25.0f
                                      << 35.0f << true << 1.0f << -0.1f;
}

void TestCalibrationHelper::pointFromFrame()
{
    QFETCH(QVector<Region>, regions);
    QFETCH(float, ta);
    QFETCH(float, tbb);
    QFETCH(bool, point);
    QFETCH(float, gain);
    QFETCH(float, offset);

    CalibrationHelper helper;
    helper.setShowDebug(false);
    helper.setReferenceTemperatures(ta, tbb);
    helper.processCalibrationFrames(frameWords(regions), kCols, kRows);
    QCOMPARE(helper.points().size(), size_t(point ? 1 : 0));
    if (!point)
        return;
    const CalibrationPoint &p = helper.points().back();
    // The peak temperatures are the same for every accepted row; only the references vary.
    QCOMPARE(p.sensorTemp, 30.0f);
    QCOMPARE(p.peakLow, 24.9f);
    QCOMPARE(p.peakHigh, 34.9f);
    QCOMPARE(p.gain, gain);
    QVERIFY2(sameFloat(p.offset, offset), qPrintable(QString::number(double(p.offset))));
}

void TestCalibrationHelper::equalReferencesAreLogged()
{
    tembratest::LogCapture log;
    CalibrationHelper helper;
    helper.setShowDebug(false);
    helper.setReferenceTemperatures(30.0f, 30.0f);
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3081}}), kCols, kRows);
    QVERIFY(helper.points().empty());
    // The rejected frame must produce exactly one log line tagged with the method.
    QCOMPARE(log.count("[CalibrationHelper::processCalibrationFrames]"), 1);

    // A later point at sound references still fits to finite lines: nothing poisoned them.
    helper.setReferenceTemperatures(25.0f, 35.0f);
    // 29315 and 31315 are 20 and 40 °C, so the two points differ in sensor temperature and the
    // line is determined.
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3081}}, 29315), kCols, kRows);
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3081}}, 31315), kCols, kRows);
    helper.fitCalibration();
    QCOMPARE(helper.points().size(), size_t(2));
    QVERIFY(std::isfinite(helper.gainSlope()) && std::isfinite(helper.gainIntercept()));
    QVERIFY(std::isfinite(helper.offsetSlope()) && std::isfinite(helper.offsetIntercept()));
}

void TestCalibrationHelper::peaksNeverAtTheEdges_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("w 2") << 2;
    QTest::newRow("w 16") << 16;
    QTest::newRow("w 50") << 50;
    QTest::newRow("w 300") << 300;
}

void TestCalibrationHelper::peaksNeverAtTheEdges()
{
    QFETCH(int, width);
    std::vector<float> h(800, 0.0f);
    // The edge bins hold 900, more than the 500 in the middle, so 400 can be the only peak only if
    // edge bins are never peaks.
    h[0] = 900;
    h[799] = 900;
    h[400] = 500;
    const std::vector<int> peaks = findHistogramPeaks(h, width, 800);
    QCOMPARE(peaks, std::vector<int>{400});
    QCOMPARE(findHistogramPeaksPlain(h, width, 800), peaks);
}

// Spikes as (bin, count): what the first window finds, and what the shrinking search keeps.
void TestCalibrationHelper::peakSearch_data()
{
    QTest::addColumn<QVector<QPointF>>("spikes");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<QVector<int>>("found");
    QTest::addColumn<QVector<int>>("kept");

    // A window of 50 finds all three spikes, while the shrinking search keeps only 249 and 349.
    QTest::newRow("three regions, window 50") << QVector<QPointF>{{249, 1500}, {299, 960}, {349, 2500}} << 50
                                              << QVector<int>{249, 299, 349} << QVector<int>{249, 349};
    // Spikes 20 bins apart are each found by a window of 17; the pass of window 16 tests the count.
    QVector<QPointF> eight;
    QVector<int> eightBins;
    for (int i = 0; i < 8; ++i) {
        // Heights rise by one, from 10 at bin 100 to 17 at bin 240, so no two spikes tie.
        eight << QPointF(100 + 20 * i, 10 + i);
        eightBins << 100 + 20 * i;
    }
    QTest::newRow("eight peaks cut to two") << eight << 17 << eightBins << QVector<int>{100, 240};
    // Nine are too many: the search goes on to window 16, whose result is never cut.
    QVector<QPointF> nine = eight;
    QVector<int> nineBins = eightBins;
    nine << QPointF(260, 18);
    nineBins << 260;
    QTest::newRow("nine peaks left whole") << nine << 17 << nineBins << nineBins;
}

void TestCalibrationHelper::peakSearch()
{
    QFETCH(QVector<QPointF>, spikes);
    QFETCH(int, firstWidth);
    QFETCH(QVector<int>, found);
    QFETCH(QVector<int>, kept);

    std::vector<float> h(size_t(CalibrationHelper::kHistogramBins), 0.0f);
    for (const QPointF &spike : qAsConst(spikes))
        h[size_t(spike.x())] = float(spike.y());
    const auto asVector = [](const QVector<int> &bins) { return std::vector<int>(bins.begin(), bins.end()); };
    QCOMPARE(findHistogramPeaks(h, firstWidth, CalibrationHelper::kHistogramBins), asVector(found));
    QCOMPARE(searchCalibrationPeaks(h, firstWidth), asVector(kept));
    QCOMPARE(searchCalibrationPeaksPlain(h, firstWidth), asVector(kept));
}

void TestCalibrationHelper::fitOfThreePoints()
{
    // The points lie exactly on y = 0.01x + 0.7; for example, 0.7 + 0.01 x 40 = 1.1.
    const auto [slope, intercept] = fitLine({20.0f, 30.0f, 40.0f}, {0.9f, 1.0f, 1.1f});
    QVERIFY2(sameFloat(slope, 0.01f), qPrintable(QString::number(double(slope))));
    QVERIFY2(sameFloat(intercept, 0.7f), qPrintable(QString::number(double(intercept))));
}

// A short run: the kit's sensor warms by hundredths of a degree while the gain follows it.
void TestCalibrationHelper::fitOfCloseSensorTemperatures()
{
    std::vector<float> x;
    std::vector<float> y;
    for (int i = 0; i < 24; ++i) {
        // Sensor temperatures cycle through 30.06, 30.07 and 30.08, a spread of just 0.02 degrees,
        // and the gain follows a line of slope 0.5.
        const float t = 30.06f + 0.01f * float(i % 3);
        x.push_back(t);
        y.push_back(1.0f + 0.5f * (t - 30.06f));
    }
    const auto [slope, intercept] = fitLine(x, y);
    QVERIFY2(std::fabs(slope - 0.5f) < 0.01f, qPrintable(QString::number(double(slope))));
    // The intercept lies about 30 degrees back at x = 0, so a slope off by 0.01 moves it by about
    // 0.3; the tolerance of 0.5 allows for that around the expected -14.03.
    QVERIFY2(std::fabs(intercept - (1.0f - 0.5f * 30.06f)) < 0.5f, qPrintable(QString::number(double(intercept))));
}

void TestCalibrationHelper::fitWithFewerThanTwoPointsIsNotANumber()
{
    CalibrationHelper helper;
    helper.fitCalibration();
    QVERIFY(std::isnan(helper.gainSlope()));
    QVERIFY(std::isnan(helper.offsetIntercept()));
    // A single point determines no line, so fitLine returns NaN.
    const auto [slope, intercept] = fitLine({30.0f}, {1.0f});
    QVERIFY(std::isnan(slope));
    QVERIFY(std::isnan(intercept));
}

void TestCalibrationHelper::pointsAccumulateOverCalls()
{
    // Two runs of one schedule: gain 0.9 at 20 degrees in the first, 1.1 at 40 in the second.
    CalibrationHelper helper;
    helper.setShowDebug(false);
    helper.setReferenceTemperatures(25.0f, 35.0f);
    // The high region sits 90, 100 and 110 dK above the low one at 20, 30 and 40 °C, against a
    // 10-degree reference gap: gains 0.9, 1.0 and 1.1.
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3071}}, 29315), kCols, kRows);
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3081}}, 30315), kCols, kRows);
    helper.fitCalibration();
    // The slope from the first two points is kept to show that a third point added after a fit
    // extends the same line.
    const float firstSlope = helper.gainSlope();
    helper.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3091}}, 31315), kCols, kRows);
    helper.fitCalibration();
    QCOMPARE(helper.points().size(), size_t(3));
    QVERIFY(sameFloat(helper.points()[0].gain, 0.9f));
    QVERIFY(sameFloat(helper.gainSlope(), 0.01f));
    QVERIFY(sameFloat(helper.gainIntercept(), 0.7f));
    QVERIFY(sameFloat(firstSlope, 0.01f));
}

void TestCalibrationHelper::shortInputMakesNoPoint()
{
    CalibrationHelper helper;
    helper.setShowDebug(false);
    helper.setReferenceTemperatures(25.0f, 35.0f);
    std::vector<quint16> words = frameWords({{2000, 2981}, {2960, 3081}});
    // One word short of 5040, so the input holds no whole frame.
    words.pop_back();
    helper.processCalibrationFrames(words, kCols, kRows);
    QVERIFY(helper.points().empty());
    helper.processCalibrationFrames({}, 0, 0);
    QVERIFY(helper.points().empty());

    // Two whole frames and a stray word: one point each, the stray word ignored.
    std::vector<quint16> two = frameWords({{2000, 2981}, {2960, 3081}});
    const std::vector<quint16> second = frameWords({{2000, 2981}, {2960, 3091}}, 31315);
    two.insert(two.end(), second.begin(), second.end());
    two.push_back(1);
    helper.processCalibrationFrames(two, kCols, kRows);
    QCOMPARE(helper.points().size(), size_t(2));
    // 3091 dK gives 35.9 °C, which shows the second frame was read at its own offset.
    QCOMPARE(helper.points()[1].peakHigh, 35.9f);
}

void TestCalibrationHelper::debugImagesOnlyWhenAsked()
{
    CalibrationHelper quiet;
    quiet.setShowDebug(false);
    quiet.processCalibrationFrames(frameWords({{2000, 2981}, {2960, 3081}}), kCols, kRows);
    QVERIFY(quiet.debugFrameImage().isNull());
    QVERIFY(quiet.debugHistogramImage().isNull());

    CalibrationHelper shown;
    QVERIFY(shown.showDebug());
    shown.processCalibrationFrames(frameWords({{4960, 2981}}), kCols, kRows);
    // The frame image is the 80 x 62 frame scaled six times, 480 x 372.
    QCOMPARE(shown.debugFrameImage().size(), QSize(6 * kCols, 6 * kRows));
    QCOMPARE(shown.debugHistogramImage().size(), QSize(800, 500));
    // The plot climbs to the spike at bin 249 (2981 dK), in blue, and stays black elsewhere.
    QCOMPARE(shown.debugHistogramImage().pixelColor(249, 499), QColor(0, 0, 255));
    QCOMPARE(shown.debugHistogramImage().pixelColor(600, 200), QColor(0, 0, 0));
}

void TestCalibrationHelper::fastSearchMatchesPlainLoop()
{
    QRandomGenerator random(20240611);
    int compared = 0;
    // Full-size histograms at chosen and random widths.
    const QVector<int> widths{0, 1, 2, 3, 15, 16, 17, 50, 100, 397, 400, 797, 798, 799, 800, 801};
    // Each round tries the 16 chosen widths plus 6 random ones in 2..798, 22 comparisons per
    // round.
    for (int round = 0; round < 24; ++round) {
        const std::vector<float> h = adversarialHistogram(random, 800, round % 6);
        QVector<int> tried = widths;
        for (int k = 0; k < 6; ++k)
            tried << int(random.bounded(2, 799));
        for (int w : qAsConst(tried)) {
            QCOMPARE(findHistogramPeaks(h, w, 800), findHistogramPeaksPlain(h, w, 800));
            ++compared;
        }
    }
    // Small histograms at every width, so every edge meets every window size.
    for (int round = 0; round < 240; ++round) {
        // Bins run from 1 to 90 and widths from 0 to bins + 1, one past the histogram's end.
        const int bins = 1 + int(random.bounded(90));
        const std::vector<float> h = adversarialHistogram(random, bins, round % 6);
        for (int w = 0; w <= bins + 1; ++w) {
            const std::vector<int> fast = findHistogramPeaks(h, w, bins);
            QCOMPARE(fast, findHistogramPeaksPlain(h, w, bins));
            ++compared;
        }
    }
    // A bin count above the histogram's size reads nothing past it.
    const std::vector<float> h = adversarialHistogram(random, 40, 0);
    QCOMPARE(findHistogramPeaks(h, 5, 800), findHistogramPeaks(h, 5, 40));
    // This shows that the loops ran: 24 x 22 = 528, plus 240 rounds of 47.5 widths on average,
    // near 11,900.
    QVERIFY(compared > 10000);
}

void TestCalibrationHelper::fastShrinkingSearchMatchesPlainLoop()
{
    QRandomGenerator random(77031);
    for (int round = 0; round < 120; ++round) {
        // Bins run from 20 to 199 and the first width from 0 to bins + 39, so a search can start
        // wider than the histogram.
        const int bins = 20 + int(random.bounded(180));
        const std::vector<float> h = adversarialHistogram(random, bins, round % 6);
        const int firstWidth = int(random.bounded(bins + 40));
        QCOMPARE(searchCalibrationPeaks(h, firstWidth), searchCalibrationPeaksPlain(h, firstWidth));
    }
}

void TestCalibrationHelper::deadPixelSearchMatchesPlainLoop()
{
    // A dead pixel of 0 makes the span about 308 K: the search starts far above 798.
    std::vector<quint16> pixels(size_t(kCols * kRows), 2981);
    // Pixel 0 of the 2981 region is then set to 0; the rest splits 1999 / 2960 as in the
    // dead-pixel rows.
    std::fill(pixels.begin() + 2000, pixels.end(), 3081);
    pixels[0] = 0;
    const std::vector<float> h = CalibrationHelper::temperatureHistogram(pixels.data(), pixels.size());
    // 3081 / 10 is integer division and gives 308; the 273.15 terms cancel, leaving 308 / 0.2,
    // about 1540.
    const int firstWidth = int((float(3081 / 10) - 273.15f - (float(0) - 273.15f)) / 0.2f);
    QVERIFY(firstWidth > 1500);
    // Even from that wide start the outer peaks at 249 and 349 must remain.
    QCOMPARE(searchCalibrationPeaksPlain(h, firstWidth), (std::vector<int>{249, 349}));
    QCOMPARE(searchCalibrationPeaks(h, firstWidth), (std::vector<int>{249, 349}));
    QCOMPARE(searchCalibrationPeaks(threeRegionHistogram(), 1540), searchCalibrationPeaksPlain(threeRegionHistogram(), 1540));
}

QTEST_GUILESS_MAIN(TestCalibrationHelper)
#include "tst_calibrationhelper.moc"
