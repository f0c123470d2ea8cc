/*
 * Exercises LifeDetector::detect on synthetic frames, mostly 80 x 62 at a 20 degree background
 * with blocks filled at chosen temperatures. The shapes table checks which blocks pass the
 * temperature, area and circularity tests, and the reported rectangle, area, circularity and
 * score. Other tests check the colour overlay, whose in-range pixels are white with each accepted
 * rectangle outlined in a colour drawn from cv::RNG. They also cover a one-pixel blob whose
 * outline has no area, and confirm that the configured bounds stay in Celsius when the frame is
 * converted into another unit through inUnit.
 */
#include "lifedetector.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace libtembraqt5;

Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(cv::Mat)

namespace {
// Degrees Celsius into deci-Kelvin, then into the unit the way the frame pipeline converts.
cv::Mat inUnit(const cv::Mat &celsius, TemperatureUnit unit)
{
    // Converts with deciKelvin * scale + offset; the default below is Celsius, 0.1 * dK - 273.15.
    struct Conversion
    {
        float scale;
        float offset;
    };
    Conversion c{0.1f, -273.15f};
    switch (unit) {
    case TemperatureUnit::KELVIN: c = {0.1f, 0.0f}; break;
    // Fahrenheit from deci-Kelvin: a value near 3082 dK gives 3082 * 0.18 - 459.67, about 95 F,
    // which is roughly 35 degrees Celsius.
    case TemperatureUnit::DEGREE_F: c = {0.18f, -459.67f}; break;
    case TemperatureUnit::DECI_KELVIN: c = {1.0f, 0.0f}; break;
    case TemperatureUnit::DEGREE_C: break;
    }
    cv::Mat out(celsius.size(), CV_32F);
    for (int y = 0; y < celsius.rows; ++y)
        for (int x = 0; x < celsius.cols; ++x) {
            // Rounding to a whole deci-Kelvin quantises every unit identically, shifting the input
            // by at most 0.05 K.
            const float deciKelvin = std::round((celsius.at<float>(y, x) + 273.15f) * 10.0f);
            out.at<float>(y, x) = deciKelvin * c.scale + c.offset;
        }
    return out;
}

// A frame of 62 rows by 80 columns at 20 degrees, below the 28 degree lower bound, so nothing is
// in range until blocks are filled.
cv::Mat background() { return cv::Mat(62, 80, CV_32F, cv::Scalar(20.0)); }

// The rectangle is (x, y, width, height); setTo on the ROI view writes into the frame's own data.
void fill(cv::Mat &frame, cv::Rect r, float value) { frame(r).setTo(cv::Scalar(value)); }

// Takes (x, y) but cv::Mat::at wants (row, column), hence the swap.
cv::Vec3b at(const cv::Mat &overlay, int x, int y) { return overlay.at<cv::Vec3b>(y, x); }
} // namespace

class TestLifeDetector : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data()
    {
        QTest::addColumn<cv::Mat>("frame");
        QTest::addColumn<bool>("checkCircularity");
        QTest::addColumn<double>("minCircularity");
        QTest::addColumn<int>("regions");
        QTest::addColumn<cv::Rect>("rect");
        QTest::addColumn<double>("area");

        cv::Mat block = background();
        fill(block, {12, 7, 10, 5}, 35.0f);
        // The outline runs through pixel centres, so a 10 x 5 block encloses 9 * 4 = 36. Its
        // perimeter is 2 * (9 + 4) = 26, giving a circularity of 4 * pi * 36 / 676, about 0.6692.
        // That is why 0.66 passes below and 0.67 rejects it.
        QTest::newRow("10 x 5 block") << block << false << 0.0 << 1 << cv::Rect(12, 7, 10, 5) << 36.0;
        QTest::newRow("round enough") << block << true << 0.66 << 1 << cv::Rect(12, 7, 10, 5) << 36.0;
        QTest::newRow("not round enough") << block << true << 0.67 << 0 << cv::Rect() << 0.0;

        cv::Mat small = background();
        fill(small, {12, 7, 4, 5}, 35.0f);
        // The outline encloses 3 * 4 = 12, below the minimum area of 15.
        QTest::newRow("4 x 5 block is too small") << small << false << 0.0 << 0 << cv::Rect() << 0.0;

        // Outer 16 x 16, hole 6 x 6: only the outer boundary (area 15 * 15) is examined.
        cv::Mat ring = background();
        fill(ring, {30, 20, 16, 16}, 35.0f);
        fill(ring, {35, 25, 6, 6}, 20.0f);
        // An area of 0.0 marks this row; shapes then expects the outer area of 225 instead.
        QTest::newRow("ring") << ring << false << 0.0 << 1 << cv::Rect(30, 20, 16, 16) << 0.0;

        // Both bounds are inclusive; just beyond them is out.
        cv::Mat edges = background();
        // 28.0 and 40.0 sit exactly on the bounds and are kept; 27.9 and 40.1 just outside are
        // dropped. That leaves two regions, and each of the next two rows looks for a different
        // one.
        fill(edges, {2, 2, 10, 5}, 28.0f);
        fill(edges, {2, 20, 10, 5}, 40.0f);
        fill(edges, {30, 2, 10, 5}, 27.9f);
        fill(edges, {30, 20, 10, 5}, 40.1f);
        QTest::newRow("inclusive lower bound") << edges << false << 0.0 << 2 << cv::Rect(2, 2, 10, 5) << 36.0;
        QTest::newRow("inclusive upper bound") << edges << false << 0.0 << 2 << cv::Rect(2, 20, 10, 5) << 36.0;

        QTest::newRow("nothing in range") << background() << false << 0.0 << 0 << cv::Rect() << 0.0;
        cv::Mat nan = background();
        fill(nan, {12, 7, 10, 5}, std::nanf(""));
        // NaN fails every comparison, so the block never counts as in range.
        QTest::newRow("not a number is never in range") << nan << false << 0.0 << 0 << cv::Rect() << 0.0;
    }

    void shapes()
    {
        QFETCH(cv::Mat, frame);
        QFETCH(bool, checkCircularity);
        QFETCH(double, minCircularity);
        QFETCH(int, regions);
        QFETCH(cv::Rect, rect);
        QFETCH(double, area);

        LifeDetectionConfig config; // 28 .. 40, area 15 .. 300
        config.isEnabled = true;
        config.isCheckCircularity = checkCircularity;
        config.minCircularity = minCircularity;
        config.maxCircularity = 1.0;

        LifeDetector detector;
        const LifeDetector::Output out = detector.detect(frame, config, TemperatureUnit::DEGREE_C);
        // The overlay always has the frame's size and three 8-bit channels, whether or not regions
        // are found.
        QCOMPARE(int(out.regions.size()), regions);
        QCOMPARE(out.overlay.type(), CV_8UC3);
        QCOMPARE(out.overlay.rows, frame.rows);
        QCOMPARE(out.overlay.cols, frame.cols);
        // With no regions, the overlay must equal the inRange mask (255 inside the inclusive
        // 28..40 band) turned into BGR. A NORM_INF of zero means every channel matches.
        if (regions == 0) {
            // Whatever is in range stays white; nothing is drawn.
            cv::Mat expected;
            cv::inRange(frame, 28.0, 40.0, expected);
            cv::cvtColor(expected, expected, cv::COLOR_GRAY2BGR);
            QCOMPARE(cv::norm(out.overlay, expected, cv::NORM_INF), 0.0);
            return;
        }
        // Regions come in the order the outlines are found; the first expected one is among them.
        const auto found = std::find_if(out.regions.begin(), out.regions.end(),
                                        [&](const LifeRegion &r) { return r.rect == rect; });
        QVERIFY(found != out.regions.end());
        const LifeRegion &first = *found;
        QCOMPARE(first.score, 1.0);
        if (area > 0.0) {
            QCOMPARE(first.area, area);
            // The same formula as for the 10 x 5 block, with perimeter 26; checked twice, once
            // against the formula and once against the literal 0.6692.
            QVERIFY(qAbs(first.circularity - area * 4.0 * M_PI / (26.0 * 26.0)) < 1e-12);
            QVERIFY(qAbs(first.circularity - 0.6692) < 1e-4);
        } else {
            // Ring row: the outer 16 x 16 outline encloses 15 * 15 even though the hole is out of
            // range.
            QCOMPARE(first.area, 15.0 * 15.0);
        }
    }

    void overlayMarksAcceptedRegions()
    {
        cv::Mat frame = background();
        fill(frame, {12, 7, 10, 5}, 35.0f);
        // A second 6 x 6 block encloses 5 * 5 = 25, above the minimum of 15, so both blocks are
        // accepted.
        fill(frame, {40, 30, 6, 6}, 36.0f);
        LifeDetectionConfig config;
        config.isEnabled = true;

        LifeDetector detector;
        const LifeDetector::Output out = detector.detect(frame, config, TemperatureUnit::DEGREE_C);
        QCOMPARE(int(out.regions.size()), 2);

        // The colours are three successive draws of the generator: red, then green, then blue.
        cv::RNG rng;
        for (const LifeRegion &region : out.regions) {
            // Converting the generator to uchar takes its next value.
            const uchar red = rng;
            const uchar green = rng;
            const uchar blue = rng;
            // cv::Vec3b is in BGR order, so the draws are stored reversed.
            const cv::Vec3b colour(blue, green, red);
            const cv::Rect r = region.rect;
            // Top and bottom rows of the rectangle, then its left and right columns, must all
            // carry the outline colour.
            for (int x = r.x; x < r.x + r.width; ++x) {
                QCOMPARE(at(out.overlay, x, r.y), colour);
                QCOMPARE(at(out.overlay, x, r.y + r.height - 1), colour);
            }
            for (int y = r.y; y < r.y + r.height; ++y) {
                QCOMPARE(at(out.overlay, r.x, y), colour);
                QCOMPARE(at(out.overlay, r.x + r.width - 1, y), colour);
            }
            // Two pixels in from the corner the block is in range and not drawn on, so it stays
            // white. One pixel left of the rectangle is background, out of range and black.
            QCOMPARE(at(out.overlay, r.x + 2, r.y + 2), cv::Vec3b(255, 255, 255));
            QCOMPARE(at(out.overlay, r.x - 1, r.y), cv::Vec3b(0, 0, 0));
        }
        QCOMPARE(at(out.overlay, 0, 0), cv::Vec3b(0, 0, 0));
    }

    void zeroPerimeter_data()
    {
        QTest::addColumn<bool>("checkCircularity");
        QTest::addColumn<int>("regions");
        QTest::newRow("circularity test on") << true << 0;
        QTest::newRow("circularity test off") << false << 1;
    }

    void zeroPerimeter()
    {
        QFETCH(bool, checkCircularity);
        QFETCH(int, regions);
        cv::Mat frame = background();
        // A single pixel in range: its outline has zero area and zero perimeter.
        frame.at<float>(10, 10) = 35.0f;
        LifeDetectionConfig config;
        config.isEnabled = true;
        // The area check is off because an area of 0 would fail the minimum of 15. The maximum
        // circularity of 1e9 keeps the upper bound from being the reason for any rejection.
        config.isCheckArea = false;
        config.isCheckCircularity = checkCircularity;
        config.minCircularity = 0.0;
        config.maxCircularity = 1.0e9;

        LifeDetector detector;
        const LifeDetector::Output out = detector.detect(frame, config, TemperatureUnit::DEGREE_C);
        QCOMPARE(int(out.regions.size()), regions);
        // With the circularity test off, the pixel is kept with area 0, and its circularity must
        // still be a finite number.
        if (regions) {
            QCOMPARE(out.regions.front().rect, cv::Rect(10, 10, 1, 1));
            QCOMPARE(out.regions.front().area, 0.0);
            QVERIFY(std::isfinite(out.regions.front().circularity));
        }
    }

    void boundsAreCelsiusInEveryUnit_data()
    {
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::newRow("KELVIN") << TemperatureUnit::KELVIN;
        QTest::newRow("DEGREE_C") << TemperatureUnit::DEGREE_C;
        QTest::newRow("DEGREE_F") << TemperatureUnit::DEGREE_F;
        QTest::newRow("DECI_KELVIN") << TemperatureUnit::DECI_KELVIN;
    }

    void boundsAreCelsiusInEveryUnit()
    {
        QFETCH(TemperatureUnit, unit);
        cv::Mat celsius = background();
        fill(celsius, {12, 7, 10, 5}, 35.0f);  // inside 28 .. 40 degrees Celsius
        fill(celsius, {40, 30, 10, 5}, 45.0f); // above
        fill(celsius, {40, 5, 10, 5}, 25.0f);  // below
        LifeDetectionConfig config;
        config.isEnabled = true;

        LifeDetector detector;
        // The frame is in the given unit while the config bounds remain 28..40 Celsius; only the
        // 35 degree block is in range.
        const LifeDetector::Output out = detector.detect(inUnit(celsius, unit), config, unit);
        QCOMPARE(int(out.regions.size()), 1);
        QCOMPARE(out.regions.front().rect, cv::Rect(12, 7, 10, 5));
        // Same 10 x 5 outline as in shapes, so the area is 36 in every unit.
        QCOMPARE(out.regions.front().area, 36.0);
    }
};

QTEST_GUILESS_MAIN(TestLifeDetector)
#include "tst_lifedetector.moc"
