/*
 * Checks DisplayImage's display pipeline one stage at a time: the percentile indices picked from a
 * pixel count, the automatic range smoothed frame to frame by a TemporalPixelFilter, the
 * float-to-byte mapping with its narrow, equal and reversed range rules, the contrast curve,
 * palette colouring, nearest-neighbour enlargement and conversion to QImage. Each test builds its
 * own frames and smoother, so no state passes between tests. Only automaticRangeSmoothed carries
 * one smoother through many calls. Expected bytes are either worked out in the data rows or
 * recomputed in the test with the same single-precision steps the mapping is held to.
 */
#include "displayimage.h"
#include "palettetableset.h"
#include "temporalpixelfilter.h"

#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

using namespace libtembraqt5;

namespace {

// A fresh smoother for the range tests; the expected numbers rely on its first step halving both
// ends (60..64 reported as 30..32), so each test that checks a first range needs a new one.
TemporalPixelFilter rangeSmoother()
{
    return TemporalPixelFilter(1, 2, 4.0f, 4.0f, 0.1f);
}

// Maps one value through toBytes by wrapping it in a 1 x 1 single-channel float frame and reading
// back its only byte.
int byteOf(float value, const DisplayImage::Range &range, bool clip)
{
    const cv::Mat frame(1, 1, CV_32FC1, cv::Scalar(static_cast<double>(value)));
    return DisplayImage::toBytes(frame, range, clip).at<uchar>(0);
}

} // namespace

class TestDisplayImage : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a list length and a percentile, with the expected low and high indices into
    // the ascending-sorted values; the ends are not mirror images, as 3 and 4954 for 4960 values
    // show (4959 - 3 would be 4956).
    void percentileIndices_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<float>("percentile");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("80x62 0.001") << 4960 << 0.001f << 3 << 4954;
        // Single and double precision part ways in these.
        QTest::newRow("80x62 0.1") << 4960 << 0.1f << 495 << 4463;
        QTest::newRow("160x120 0.01") << 19200 << 0.01f << 191 << 19007;
        QTest::newRow("160x120 0.005") << 19200 << 0.005f << 95 << 19103;
        QTest::newRow("50x50 0.018") << 2500 << 0.018f << 43 << 2454;
        QTest::newRow("50x50 0.086") << 2500 << 0.086f << 214 << 2284;
        // Clamped to the list.
        QTest::newRow("zero") << 4960 << 0.0f << 0 << 4959;
        // At 1.0 the pair crosses, low on the last value and high on the first; a percentile above
        // one clamps to the same pair.
        QTest::newRow("one") << 4960 << 1.0f << 4959 << 0;
        QTest::newRow("above one") << 100 << 3.0f << 99 << 0;
        QTest::newRow("negative") << 100 << -0.5f << 0 << 99;
        // A NaN percentile collapses both indices to 0 instead of producing an out-of-range
        // position.
        QTest::newRow("not a number") << 100 << std::nanf("") << 0 << 0;
        // With a single value both indices can only be 0.
        QTest::newRow("single value") << 1 << 0.001f << 0 << 0;
    }
    void percentileIndices()
    {
        QFETCH(int, count);
        QFETCH(float, percentile);
        QFETCH(int, low);
        QFETCH(int, high);
        // The two indices come back as a pair, unpacked here by a structured binding.
        const auto [i, j] = DisplayImage::percentileIndices(count, percentile);
        QCOMPARE(i, low);
        QCOMPARE(j, high);
    }

    // The selection gives the values a full sort would, with the smoother's first half-step.
    void percentileRangeMatchesSort()
    {
        // A fixed seed keeps the random frames, and so the compared values, the same on every run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(15.0f, 45.0f);
        for (const auto &[rows, cols, p] : {std::tuple{62, 80, 0.001f}, std::tuple{120, 160, 0.01f},
                                            std::tuple{50, 50, 0.1f}, std::tuple{50, 50, 0.6f}}) {
            cv::Mat frame(rows, cols, CV_32FC1);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    frame.at<float>(r, c) = spread(random);
            std::vector<float> sorted(frame.begin<float>(), frame.end<float>());
            std::sort(sorted.begin(), sorted.end());
            // The same count and percentile pick the expected values out of the full sort, so a
            // selection that disagreed with sorting would show as a mismatch.
            const auto [i, j] = DisplayImage::percentileIndices(rows * cols, p);
            TemporalPixelFilter smoother = rangeSmoother();
            const DisplayImage::Range range = DisplayImage::automaticRange(frame, true, p, smoother);
            // The comparison is exact: the range must equal half the sorted value bit for bit, not
            // approximately.
            QCOMPARE(range.min, static_cast<double>(sorted[i] * 0.5f));
            QCOMPARE(range.max, static_cast<double>(sorted[j] * 0.5f));
        }
    }

    // The frame is 30 everywhere but one 20 and one 40; with 4960 pixels the percentile indices 3
    // and 4954 both land on 30, yet the first range is 10..20, so with false the ends follow the
    // extremes 20 and 40, halved by the first step.
    void automaticRangeSmoothed()
    {
        cv::Mat frame(62, 80, CV_32FC1, cv::Scalar(30.0));
        frame.at<float>(3, 4) = 20.0f;
        frame.at<float>(60, 70) = 40.0f;
        TemporalPixelFilter smoother = rangeSmoother();
        DisplayImage::Range range = DisplayImage::automaticRange(frame, false, 0.001f, smoother);
        QCOMPARE(range.min, 10.0);
        QCOMPARE(range.max, 20.0);
        // A span of 10 is above the narrow limit of 5.
        QVERIFY(!range.narrow);
        // The second step moves the low end 3/7 of the way from 10 toward 20 while the high end
        // moves halfway from 20 to 30, so the two ends keep separate filter state.
        range = DisplayImage::automaticRange(frame, false, 0.001f, smoother);
        QCOMPARE(range.min, static_cast<double>(10.0f + 3.0f / 7.0f * 10.0f));
        QCOMPARE(range.max, 30.0);
        // Sixty calls in all: every step must move both ends strictly toward 20 and 40 without
        // overshooting, and by the end they settle within 0.2 of them.
        for (int i = 0; i < 58; ++i) {
            const DisplayImage::Range next = DisplayImage::automaticRange(frame, false, 0.001f, smoother);
            QVERIFY(next.min > range.min && next.min < 20.0 && next.max > range.max && next.max < 40.0);
            range = next;
        }
        QVERIFY(std::abs(range.min - 20.0) < 0.2 && std::abs(range.max - 40.0) < 0.2);
    }

    void narrowAutomaticRange()
    {
        // A smoother fed 60..64 first reports 30..32: narrower than 5.
        const cv::Mat frame = (cv::Mat_<float>(1, 2) << 60.0f, 64.0f);
        TemporalPixelFilter smoother = rangeSmoother();
        const DisplayImage::Range range = DisplayImage::automaticRange(frame, false, 0.001f, smoother);
        QCOMPARE(range.min, 30.0);
        QCOMPARE(range.max, 32.0);
        QVERIFY(range.narrow);
        QCOMPARE(byteOf(32.0f, range, false), 102); // 2 * 255 / 5
        QCOMPARE(byteOf(30.0f, range, false), 0);
        // A narrow range is drawn as 5 wide from its minimum, so 35 (minimum + 5) is the top level
        // even though the reported maximum is 32.
        QCOMPARE(byteOf(35.0f, range, false), 255);
        // Even with clipping off, values beyond the top saturate at 255 rather than wrapping.
        QCOMPARE(byteOf(40.0f, range, false), 255);
        QCOMPARE(byteOf(20.0f, range, false), 0);
    }

    // Narrow means a smoothed span of 5.0 or less. The smoother's first step halves the ends, so
    // the frame 60 .. 2 x high is first reported as 30 .. high.
    void narrowLimit_data()
    {
        QTest::addColumn<float>("high");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("byteOf34");
        QTest::newRow("span 4.5") << 34.5f << true << 204;        // 4 x 255 / 5
        QTest::newRow("span 5") << 35.0f << true << 204;
        QTest::newRow("span 5.25") << 35.25f << false << 194;     // 4 x 255 / 5.25 = 194.3
        QTest::newRow("span 6") << 36.0f << false << 170;         // 4 x 255 / 6
    }
    void narrowLimit()
    {
        QFETCH(float, high);
        QFETCH(bool, narrow);
        QFETCH(int, byteOf34);
        // The second pixel is twice high so that the halved first step places the top end exactly
        // at high.
        const cv::Mat frame = (cv::Mat_<float>(1, 2) << 60.0f, 2.0f * high);
        TemporalPixelFilter smoother = rangeSmoother();
        const DisplayImage::Range range = DisplayImage::automaticRange(frame, false, 0.001f, smoother);
        QCOMPARE(range.min, 30.0);
        QCOMPARE(range.max, static_cast<double>(high));
        QCOMPARE(range.narrow, narrow);
        // The value 34 lies 4 above the low end: a narrow range divides by 5, a wider one by its
        // own span.
        QCOMPARE(byteOf(34.0f, range, false), byteOf34);
    }

    void manualMapping_data()
    {
        QTest::addColumn<double>("scaleMin");
        QTest::addColumn<double>("scaleMax");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("byte");
        QTest::newRow("min") << 20.0 << 30.0 << 20.0f << 0;
        QTest::newRow("below") << 20.0 << 30.0 << -100.0f << 0;
        QTest::newRow("max") << 20.0 << 30.0 << 30.0f << 255;
        QTest::newRow("above") << 20.0 << 30.0 << 1000.0f << 255;
        // 25 in 20..30 scales to 127.5, a tie, which rounds to the even 128.
        QTest::newRow("middle, tie to even") << 20.0 << 30.0 << 25.0f << 128;
        // 2.5 over 0..255 scales to 2.5, and the tie to even goes down to 2.
        QTest::newRow("tie to even downwards") << 0.0 << 255.0 << 2.5f << 2;
        // A NaN pixel maps to 0, not to an arbitrary byte.
        QTest::newRow("not a number") << 20.0 << 30.0 << std::nanf("") << 0;
        // A maximum not above the minimum shows minimum .. minimum + 5.
        QTest::newRow("equal ends, min") << 25.0 << 25.0 << 25.0f << 0;
        QTest::newRow("equal ends, +2.5") << 25.0 << 25.0 << 27.5f << 128;
        QTest::newRow("equal ends, +5") << 25.0 << 25.0 << 30.0f << 255;
        // Reversed ends still map from the given minimum 30 over a width of 5: 31 lands on 255 / 5
        // = 51.
        QTest::newRow("reversed ends") << 30.0 << 20.0 << 31.0f << 51;
        QTest::newRow("reversed ends, max") << 30.0 << 20.0 << 20.0f << 0;
    }
    void manualMapping()
    {
        QFETCH(double, scaleMin);
        QFETCH(double, scaleMax);
        QFETCH(float, value);
        QFETCH(int, byte);
        // manualRange keeps both ends as given, even when equal or reversed; the width-5 rule is
        // applied only when mapping.
        const DisplayImage::Range range = DisplayImage::manualRange(scaleMin, scaleMax);
        QCOMPARE(range.min, scaleMin);
        QCOMPARE(range.max, scaleMax);
        QCOMPARE(byteOf(value, range, true), byte);
    }

    // The library conversion follows v * a - lo * a in single precision, ties to even.
    void byteMappingInSinglePrecision()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> spread(-10.0f, 60.0f);
        cv::Mat frame(120, 160, CV_32FC1);
        for (auto it = frame.begin<float>(); it != frame.end<float>(); ++it)
            *it = spread(random);
        // Values that land on exact halves.
        frame.at<float>(0, 0) = 25.0f;
        // With 20..30 the factor is 25.5, so this value scales to a tie at 0.5 above 20.
        frame.at<float>(0, 1) = 20.0f + 0.5f / 25.5f;
        // Three ranges with different factors, one with a negative minimum.
        for (const auto &[lo, hi] : {std::pair{20.0, 30.0}, std::pair{-3.3, 47.7}, std::pair{21.0, 36.0}}) {
            DisplayImage::Range range;
            range.min = lo;
            range.max = hi;
            const cv::Mat bytes = DisplayImage::toBytes(frame, range, false);
            // a is the single-precision factor and b the scaled minimum, both formed the way the
            // mapping forms them.
            const float a = 255.0f / static_cast<float>(hi - lo);
            const float b = static_cast<float>(lo) * a;
            for (int r = 0; r < frame.rows; ++r)
                for (int c = 0; c < frame.cols; ++c) {
                    // Storing the product in a volatile forces it to be rounded to single
                    // precision before the subtraction, so the compiler cannot fuse the two into
                    // one multiply-add.
                    volatile float product = frame.at<float>(r, c) * a;
                    const float scaled = product - b;
                    // nearbyint in the default rounding mode rounds ties to even; the clamp
                    // reproduces the 0..255 saturation.
                    const int expected = static_cast<int>(std::clamp(std::nearbyint(scaled), 0.0f, 255.0f));
                    QCOMPARE(static_cast<int>(bytes.at<uchar>(r, c)), expected);
                }
        }
    }

    // Values whose single-precision product lands on a half while the exact one does not: a
    // fused multiply-add rounds them one level off. Every level of a few ranges, both sides.
    void byteMappingOnRoundingBoundaries_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::newRow("20..30") << 20.0 << 30.0;
        QTest::newRow("-3.3..47.7") << -3.3 << 47.7;
        QTest::newRow("21..36") << 21.0 << 36.0;
        QTest::newRow("narrow 30..32") << 30.0 << 32.0;
    }
    void byteMappingOnRoundingBoundaries()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        DisplayImage::Range range;
        range.min = lo;
        range.max = hi;
        // The same limit as automaticRange: a span of 5 or less counts as narrow, which is true
        // for the 30..32 row.
        range.narrow = hi - lo <= 5.0;
        const float low = static_cast<float>(lo);
        // Narrow ranges are scaled as if 5 wide, matching toBytes.
        const float a = 255.0f / (range.narrow ? 5.0f : static_cast<float>(hi - lo));
        const float b = low * a;
        // Each step rounded once to single precision, worked in double so nothing can fuse.
        auto mapped = [a, b](float v) {
            const float product = static_cast<float>(static_cast<double>(v) * static_cast<double>(a));
            const float shifted = static_cast<float>(static_cast<double>(product) - static_cast<double>(b));
            return static_cast<int>(std::clamp(std::nearbyint(static_cast<double>(shifted)), 0.0, 255.0));
        };
        std::vector<float> values;
        for (int level = 0; level < 255; ++level) {
            // Solving level + 0.5 = v * a - b for v gives the value whose scaled result sits on
            // the half between level and level + 1.
            const float centre = (static_cast<float>(level) + 0.5f + b) / a;
            float v = centre;
            // Step 8 floats below the centre and then walk 17 floats upward, so the search covers
            // both sides of each boundary.
            for (int k = 0; k < 8; ++k)
                v = std::nextafter(v, -INFINITY);
            for (int k = 0; k < 17; ++k, v = std::nextafter(v, INFINITY)) {
                const double exact = static_cast<double>(v) * static_cast<double>(a) - static_cast<double>(b);
                const float product = static_cast<float>(static_cast<double>(v) * static_cast<double>(a));
                const float shifted = static_cast<float>(static_cast<double>(product) - static_cast<double>(b));
                // Keep only values where the twice-rounded result is exactly the half but the
                // exact arithmetic is not; those are the ones a fused multiply-add would send to
                // the other level.
                if (shifted == static_cast<float>(level) + 0.5f && exact != static_cast<double>(shifted))
                    values.push_back(v);
            }
        }
        // More than 50 hits are required so the test cannot pass on an empty search.
        QVERIFY(values.size() > 50);
        // This matrix wraps the vector's buffer without copying, so values must outlive it, which
        // they do here.
        const cv::Mat frame(1, static_cast<int>(values.size()), CV_32FC1, values.data());
        const cv::Mat bytes = DisplayImage::toBytes(frame, range, false);
        for (int i = 0; i < frame.cols; ++i) {
            // On a mismatch the message prints the value with 9 significant digits, enough to
            // reproduce the float exactly.
            if (bytes.at<uchar>(i) != mapped(values[static_cast<std::size_t>(i)]))
                QFAIL(qPrintable(QStringLiteral("%1 gives %2, not %3")
                                     .arg(static_cast<double>(values[static_cast<std::size_t>(i)]), 0, 'g', 9)
                                     .arg(bytes.at<uchar>(i))
                                     .arg(mapped(values[static_cast<std::size_t>(i)]))));
        }
        // One fixed value is pinned for the 20..30 row, so this row also checks a literal input
        // against a literal byte.
        if (lo == 20.0 && hi == 30.0)
            QCOMPARE(byteOf(20.1764717f, range, false), 4);
    }

    void contrastCurve()
    {
        // Mean 100: the mean pixel becomes 127, 100 above it 224, 100 below 30.
        cv::Mat bytes = (cv::Mat_<uchar>(1, 4) << 100, 200, 0, 100);
        DisplayImage::applyContrastCurve(bytes);
        QCOMPARE(static_cast<int>(bytes.at<uchar>(0)), 127);
        QCOMPARE(static_cast<int>(bytes.at<uchar>(1)), 224);
        QCOMPARE(static_cast<int>(bytes.at<uchar>(2)), 30);
        // The mean is truncated: 0 and 255 give 127.5, taken as 127.
        cv::Mat two = (cv::Mat_<uchar>(1, 2) << 0, 255);
        DisplayImage::applyContrastCurve(two);
        // The expected bytes follow 255 / (1 + exp(-0.02 (v - mean))) truncated toward zero: 0
        // lies 127 below the truncated mean and 255 lies 128 above it.
        QCOMPARE(static_cast<int>(two.at<uchar>(0)), static_cast<int>(255.0 / (1.0 + std::exp(0.02 * 127))));
        QCOMPARE(static_cast<int>(two.at<uchar>(1)), static_cast<int>(255.0 / (1.0 + std::exp(-0.02 * 128))));
        // Always within 1 .. 253.
        cv::Mat ramp(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            ramp.at<uchar>(i) = static_cast<uchar>(i);
        DisplayImage::applyContrastCurve(ramp);
        double lo = 0.0;
        double hi = 0.0;
        cv::minMaxLoc(ramp, &lo, &hi);
        QVERIFY(lo >= 1.0 && hi <= 253.0);
    }

    void colouring()
    {
        const PaletteTableSet tables;
        cv::Mat ramp(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            ramp.at<uchar>(i) = static_cast<uchar>(i);
        // The palette names are registered before they are counted and looked up below.
        initializeEnumNames();
        for (int k = 0; k < ColorPaletteNames::size(); ++k) {
            const ColorPalette palette = ColorPaletteNames::valueAt(k);
            const cv::Mat coloured = DisplayImage::colour(ramp, palette, tables);
            QCOMPARE(coloured.type(), CV_8UC3);
            cv::Mat expected;
            // Palettes without a table of their own must match OpenCV's built-in colormaps,
            // numbered 1, 5 and 6 for bone, ocean and summer.
            if (tables.table(palette).empty())
                cv::applyColorMap(ramp, expected, palette == ColorPalette::BONE ? 1 : palette == ColorPalette::OCEAN ? 5 : 6);
            else
                expected = tables.table(palette).reshape(3, 1);
            QVERIFY2(cv::norm(coloured, expected, cv::NORM_INF) == 0.0, ColorPaletteNames::nameOf(palette));
        }
        // These three, and only these are checked here, have empty tables, so the fallback branch
        // above is really exercised.
        QVERIFY(tables.table(ColorPalette::BONE).empty() && tables.table(ColorPalette::OCEAN).empty()
                && tables.table(ColorPalette::SUMMER).empty());
        // A palette value outside the enumeration raises an OpenCV exception rather than producing
        // an image.
        QVERIFY_EXCEPTION_THROWN(DisplayImage::colour(ramp, static_cast<ColorPalette>(42), tables), cv::Exception);
    }

    void enlargement_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<uint>("multiplier");
        QTest::addColumn<int>("factor");
        QTest::newRow("80x62 x5") << 80 << 62 << 5u << 5;
        QTest::newRow("160x120 x1") << 160 << 120 << 1u << 1;
        QTest::newRow("50x50 x16") << 50 << 50 << 16u << 16;
        // The multiplier is clamped to 1..16: zero becomes 1, and anything above 16, including
        // values beyond the int range, becomes 16.
        QTest::newRow("zero becomes 1") << 80 << 62 << 0u << 1;
        QTest::newRow("17 becomes 16") << 50 << 50 << 17u << 16;
        QTest::newRow("huge becomes 16") << 50 << 50 << 4000000000u << 16;
    }
    void enlargement()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(uint, multiplier);
        QFETCH(int, factor);
        cv::Mat image(rows, cols, CV_8UC3);
        cv::randu(image, 0, 256);
        const cv::Mat big = DisplayImage::enlarge(image, multiplier);
        QCOMPARE(big.cols, cols * factor);
        QCOMPARE(big.rows, rows * factor);
        cv::Mat expected;
        // Nearest-neighbour resizing to the enlarged size gives the reference picture.
        cv::resize(image, expected, big.size(), 0.0, 0.0, cv::INTER_NEAREST);
        QCOMPARE(cv::norm(big, expected, cv::NORM_INF), 0.0);
        // A sparse grid of samples confirms that each output pixel copies the source pixel at its
        // position divided by the factor.
        for (int y = 0; y < big.rows; y += 7)
            for (int x = 0; x < big.cols; x += 3)
                QCOMPARE(big.at<cv::Vec3b>(y, x), image.at<cv::Vec3b>(y / factor, x / factor));
        // The direct image path gives the same picture, also for one channel.
        QCOMPARE(DisplayImage::toEnlargedQImage(image, multiplier), DisplayImage::toQImage(big));
        cv::Mat grey(rows, cols, CV_8UC1);
        cv::randu(grey, 0, 256);
        QCOMPARE(DisplayImage::toEnlargedQImage(grey, multiplier),
                 DisplayImage::toQImage(DisplayImage::enlarge(grey, multiplier)));
        // Of a picture (the display enlarges turned ones), in its own format; it takes the
        // multiplier as given, so only the rows within the processor's range compare.
        if (int(std::max(multiplier, 1u)) == factor) {
            const QImage picture = DisplayImage::toQImage(image);
            QCOMPARE(DisplayImage::enlarge(picture, multiplier), DisplayImage::toQImage(big));
            QCOMPARE(DisplayImage::enlarge(picture.convertToFormat(QImage::Format_RGB32), multiplier),
                     DisplayImage::toQImage(big).convertToFormat(QImage::Format_RGB32));
        }
    }

    void toQImage()
    {
        // 50 columns: 150-byte rows, padded to 152 in the image, so a plain copy would shear.
        cv::Mat bgr(7, 50, CV_8UC3);
        cv::randu(bgr, 0, 256);
        const QImage rgb = DisplayImage::toQImage(bgr);
        QCOMPARE(rgb.format(), QImage::Format_RGB888);
        QCOMPARE(rgb.size(), QSize(50, 7));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 50; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                // OpenCV's BGR order is swapped into RGB in the image.
                QCOMPARE(rgb.pixel(x, y), qRgb(p[2], p[1], p[0]));
            }
        // A deep copy: the matrix may go away or change.
        const QRgb first = rgb.pixel(0, 0);
        bgr.setTo(cv::Scalar(1, 2, 3));
        QCOMPARE(rgb.pixel(0, 0), first);

        // A view with a longer row stride than its width.
        cv::Mat wide(4, 64, CV_8UC3);
        cv::randu(wide, 0, 256);
        // The view starts at column 3 and row 1, so both its data pointer and its stride differ
        // from a freshly allocated matrix.
        const cv::Mat view = wide(cv::Rect(3, 1, 50, 3));
        const QImage viewImage = DisplayImage::toQImage(view);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 50; ++x) {
                const cv::Vec3b p = view.at<cv::Vec3b>(y, x);
                QCOMPARE(viewImage.pixel(x, y), qRgb(p[2], p[1], p[0]));
            }

        cv::Mat grey(5, 50, CV_8UC1);
        cv::randu(grey, 0, 256);
        const QImage indexed = DisplayImage::toQImage(grey);
        QCOMPARE(indexed.format(), QImage::Format_Indexed8);
        QCOMPARE(indexed.colorCount(), 256);
        // Single-channel frames become indexed images with a grey colour table: index n shows as
        // n, n, n, fully opaque.
        QCOMPARE(indexed.color(77), qRgba(77, 77, 77, 255));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 50; ++x)
                QCOMPARE(indexed.pixelIndex(x, y), static_cast<int>(grey.at<uchar>(y, x)));

        const cv::Mat bgra(3, 50, CV_8UC4, cv::Scalar(10, 20, 30, 255));
        const QImage argb = DisplayImage::toQImage(bgra);
        QCOMPARE(argb.format(), QImage::Format_ARGB32);
        // Four-channel BGRA becomes ARGB32 with its channels reordered; the last pixel of the last
        // row is checked.
        QCOMPARE(argb.pixel(49, 2), qRgba(30, 20, 10, 255));

        // Depths other than 8 bits, two-channel data and an empty matrix all give a null image
        // rather than a misread one.
        QVERIFY(DisplayImage::toQImage(cv::Mat(3, 3, CV_16UC1, cv::Scalar(1))).isNull());
        QVERIFY(DisplayImage::toQImage(cv::Mat(3, 3, CV_32FC3, cv::Scalar(1))).isNull());
        QVERIFY(DisplayImage::toQImage(cv::Mat(3, 3, CV_8UC2, cv::Scalar(1))).isNull());
        QVERIFY(DisplayImage::toQImage(cv::Mat()).isNull());
    }
};

// Runs without an application object; the tests use QImage but no windows.
QTEST_APPLESS_MAIN(TestDisplayImage)
#include "tst_displayimage.moc"
