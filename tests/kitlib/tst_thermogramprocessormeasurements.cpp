/*
 * Feeds hand-built frames straight into ThermogramProcessor and checks the measurements in the one
 * result it emits per frame. These cover frame and region statistics in each temperature unit,
 * life-detection regions and overlay, the smoothed target centroid, scaling by the window
 * multiplier, and dead-pixel reports. toFrame turns an OpenCV deci-Kelvin matrix into a Thermogram
 * without any payload parsing, scene draws the shared test picture, and process wraps one
 * synchronous processNewThermogram call. Each processor is put into the GETTING_CONTINUOUS state
 * before its first frame. The smoothing tests reuse one processor across frames because the
 * centroid carries over from frame to frame.
 */
#include "logcapture.h"
#include "metatypes.h"
#include "processing/lifedetector.h"
#include "thermogramprocessor.h"

#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace libtembraqt5;

namespace {

constexpr int kCols = 80;
constexpr int kRows = 62;
constexpr ushort kBackground = 2931; // 19.85 degrees Celsius
constexpr ushort kWarmBlock = 3081;  // 34.85: inside the default life-detection band
constexpr ushort kTarget = 3500;     // 76.85: above it

// Converts in single precision and then widens the result: kTarget 3500 gives 350.0 K, 76.85 °C
// and 3500 × 0.18 − 459.67 = 170.33 °F. DECI_KELVIN returns the input unchanged.
double inUnit(double deciKelvin, TemperatureUnit unit)
{
    switch (unit) {
    case TemperatureUnit::KELVIN: return float(deciKelvin) * 0.1f;
    case TemperatureUnit::DEGREE_C: return float(deciKelvin) * 0.1f - 273.15f;
    case TemperatureUnit::DEGREE_F: return float(deciKelvin) * 0.18f - 459.67f;
    case TemperatureUnit::DECI_KELVIN: break;
    }
    return deciKelvin;
}

// Copies pixels row by row, so pixel (c, r) lands at data[r × cols + c]; the header and the first
// header word take fixed values.
Thermogram<ushort> toFrame(const cv::Mat &deciKelvin)
{
    Thermogram<ushort> frame;
    frame.width = quint32(deciKelvin.cols);
    frame.height = quint32(deciKelvin.rows);
    frame.header = {1, 33000, 30315};
    frame.firstHeaderWord = 1;
    for (int r = 0; r < deciKelvin.rows; ++r)
        for (int c = 0; c < deciKelvin.cols; ++c)
            frame.data.push_back(deciKelvin.at<ushort>(r, c));
    return frame;
}

// A life-sized warm block at (12, 7) and a hot disc centred at (55, 35) on a cool background.
cv::Mat scene()
{
    // A 16-bit single-channel matrix, rows given first as OpenCV expects, filled with the
    // background.
    cv::Mat frame(kRows, kCols, CV_16U, cv::Scalar(kBackground));
    // Rect(x, y, w, h) covers columns 12..21 and rows 7..11, 50 pixels in all.
    frame(cv::Rect(12, 7, 10, 5)).setTo(cv::Scalar(kWarmBlock));
    // A radius of 6 spans columns 49..61, just right of the measuring rectangle's last column, 48.
    cv::circle(frame, {55, 35}, 6, cv::Scalar(kTarget), cv::FILLED);
    return frame;
}

ThermogramProcessorConfig measuringConfig(TemperatureUnit unit, unsigned multiplier = 1)
{
    // Test mode is on here; lifeDetectionImage turns it off and then expects no contour or
    // centroid.
    ThermogramProcessorConfig config;
    config.temperatureUnit = unit;
    config.windowMultiplier = multiplier;
    config.dnnDenoise = false;
    config.testMode = true;
    config.lifeDetection.isEnabled = true;
    return config;
}

// The lambda collects a result only if resultReady is emitted before processNewThermogram returns.
// Exactly one result is required, and any other count ends the whole test run through qFatal
// instead of failing one test.
ThermogramProcessorResult process(ThermogramProcessor &processor, const Thermogram<ushort> &frame)
{
    QList<ThermogramProcessorResult> results;
    const auto connection = QObject::connect(&processor, &ThermogramProcessor::resultReady,
                                             [&results](const ThermogramProcessorResult &r) { results.append(r); });
    processor.processNewThermogram(QByteArray("raw"), frame);
    QObject::disconnect(connection);
    if (results.size() != 1)
        qFatal("expected one result, got %d", int(results.size()));
    return results.first();
}

std::unique_ptr<ThermogramProcessor> capturingProcessor(const ThermogramProcessorConfig &config)
{
    auto processor = std::make_unique<ThermogramProcessor>(config);
    // GETTING_CONTINUOUS is set before any frame is sent; it is the state in which these tests
    // receive one result per frame.
    processor->handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    return processor;
}

// Compares the absolute difference, with 1e-3 as the tolerance unless one is given.
bool near(double actual, double expected, double tolerance = 1e-3) { return std::abs(actual - expected) <= tolerance; }

} // namespace


class TestThermogramProcessorMeasurements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void everyUnit_data()
    {
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::newRow("KELVIN") << TemperatureUnit::KELVIN;
        QTest::newRow("DEGREE_C") << TemperatureUnit::DEGREE_C;
        QTest::newRow("DEGREE_F") << TemperatureUnit::DEGREE_F;
        QTest::newRow("DECI_KELVIN") << TemperatureUnit::DECI_KELVIN;
    }

    void everyUnit()
    {
        QFETCH(TemperatureUnit, unit);
        const cv::Mat deciKelvin = scene();
        auto processor = capturingProcessor(measuringConfig(unit));
        const ThermogramProcessorResult result = process(*processor, toFrame(deciKelvin));

        cv::Mat frame;
        // Widened to double so that cv::mean gives the expected frame mean in deci-Kelvin before
        // the unit conversion.
        deciKelvin.convertTo(frame, CV_64F);
        QVERIFY(near(result.frameMin, inUnit(kBackground, unit)));
        QVERIFY(near(result.frameMax, inUnit(kTarget, unit)));
        QVERIFY(near(result.frameMean, inUnit(cv::mean(frame)[0], unit), 1e-2));
        // The measuring rectangle (9, 4, 40, 40) holds the whole warm block and the background.
        const double roi = (50 * double(kWarmBlock) + 1550 * double(kBackground)) / 1600;
        // 40 × 40 = 1600 pixels, 50 of them the block; the disc starts at column 49, so none of it
        // is inside.
        QVERIFY(near(result.roiMean, inUnit(roi, unit), 1e-2));

        // The band is 28 .. 40 degrees Celsius in every unit.
        QCOMPARE(int(result.lifeRegions.size()), 1);
        QCOMPARE(result.lifeRegions.front().rect, cv::Rect(12, 7, 10, 5));
        // 36 = 9 × 4, the area enclosed by the block's outer pixel centres, not its count of 50
        // pixels.
        QCOMPARE(result.lifeRegions.front().area, 36.0);
        QCOMPARE(result.lifeDetectionImage.size(), QSize(kCols, kRows));

        // The hot disc is the target; the first smoothed centroid is half of (56, 36).
        QVERIFY(result.testMode);
        QVERIFY(!result.contour.isEmpty());
        // The smoother starts at 0 with error 1, so the gain is 1 / 2 and 0 + 0.5 × 56 = 28, 0 +
        // 0.5 × 36 = 18.
        QVERIFY2(near(result.centroidX, 28.0) && near(result.centroidY, 18.0),
                 qPrintable(QStringLiteral("%1, %2").arg(result.centroidX).arg(result.centroidY)));
        QVERIFY(near(result.contourMaxTemp, inUnit(kTarget, unit)));
        QVERIFY(near(result.contourMinTemp, inUnit(kBackground, unit)));
        QVERIFY(result.contourAvgTemp > inUnit(kBackground, unit) && result.contourAvgTemp < inUnit(kTarget, unit));
        QVERIFY(result.contourPixelCount > 100);
        QVERIFY(!result.deadPixelMode);
    }

    void centroidConverges()
    {
        auto processor = capturingProcessor(measuringConfig(TemperatureUnit::DEGREE_C));
        const Thermogram<ushort> frame = toFrame(scene());
        double previous = 0.0;
        ThermogramProcessorResult result;
        // Forty frames of the same scene: X rises from 0, never falls back, and ends within 0.05
        // of 56.
        for (int i = 0; i < 40; ++i) {
            result = process(*processor, frame);
            QVERIFY(result.centroidX >= previous);
            previous = result.centroidX;
        }
        QVERIFY(near(result.centroidX, 56.0, 0.05));
        QVERIFY(near(result.centroidY, 36.0, 0.05));
    }

    // The centroid smoother (depth 1, initial error 1.0, change gain 0.1) fed the disc's centre
    // (56, 36) frame after frame, worked through in single precision by a separate script:
    // gain = e / (e + 1), x += gain (z - x), e = (1 - gain) e + 0.1 |change|.
    void centroidSmootherSteps()
    {
        // Second step for X: e = 0.5 × 1 + 0.1 × 28 = 3.3, gain = 3.3 / 4.3 ≈ 0.767, x = 28 +
        // 0.767 × 28 ≈ 49.488. Y keeps its own error, 0.5 + 1.8 = 2.3, which gives 18 + 0.697 × 18
        // ≈ 30.545.
        const double expected[][2] = {{28.0, 18.0}, {49.488, 30.545}, {54.337, 34.152}, {55.254, 35.086},
                                      {55.546, 35.428}};
        auto processor = capturingProcessor(measuringConfig(TemperatureUnit::DEGREE_C));
        const Thermogram<ushort> frame = toFrame(scene());
        for (const auto &step : expected) {
            const ThermogramProcessorResult result = process(*processor, frame);
            QVERIFY2(near(result.centroidX, step[0], 5e-3) && near(result.centroidY, step[1], 5e-3),
                     qPrintable(QStringLiteral("%1, %2").arg(result.centroidX).arg(result.centroidY)));
        }
    }

    // The overlay and the outline are enlarged like the display image; centroid and area stay in
    // sensor pixels.
    void windowMultiplier()
    {
        const Thermogram<ushort> frame = toFrame(scene());
        // Two processors see one scene and differ only in the multiplier, so any difference in
        // their results comes from the scaling.
        auto one = capturingProcessor(measuringConfig(TemperatureUnit::DEGREE_C, 1));
        auto five = capturingProcessor(measuringConfig(TemperatureUnit::DEGREE_C, 5));
        const ThermogramProcessorResult small = process(*one, frame);
        const ThermogramProcessorResult large = process(*five, frame);

        QCOMPARE(large.windowMultiplier, 5u);
        // 80 × 5 by 62 × 5.
        QCOMPARE(large.image.size(), QSize(400, 310));
        QCOMPARE(large.lifeDetectionImage.size(), QSize(400, 310));
        QCOMPARE(large.lifeDetectionImage.format(), QImage::Format_RGB888);
        // Each enlarged pixel must equal the one source pixel it covers, which means
        // nearest-neighbour scaling with no blending.
        for (int y = 0; y < 310; ++y)
            for (int x = 0; x < 400; ++x)
                QCOMPARE(large.lifeDetectionImage.pixel(x, y), small.lifeDetectionImage.pixel(x / 5, y / 5));

        QCOMPARE(large.contour.size(), small.contour.size());
        for (int i = 0; i < small.contour.size(); ++i)
            QCOMPARE(large.contour[i], small.contour[i] * 5.0);
        QCOMPARE(large.centroidX, small.centroidX);
        QCOMPARE(large.centroidY, small.centroidY);
        QCOMPARE(large.contourPixelCount, small.contourPixelCount);
        QCOMPARE(large.lifeRegions.front().rect, small.lifeRegions.front().rect);

        // The overlay reaches the image in red-green-blue order: compare with the detector's own.
        cv::Mat celsius;
        // Deci-Kelvin to Celsius with scale 0.1 and offset −273.15, the values inUnit gives for
        // DEGREE_C, so the detector gets the scene the processor measured.
        scene().convertTo(celsius, CV_32F, 0.1, -273.15);
        LifeDetector detector;
        const cv::Mat overlay = detector.detect(celsius, LifeDetectionConfig{true}, TemperatureUnit::DEGREE_C).overlay;
        // at() takes the row first, so this is x 12, y 7, the block's top-left corner; the
        // overlay's third channel must become red and its first channel blue.
        const cv::Vec3b corner = overlay.at<cv::Vec3b>(7, 12);
        QCOMPARE(small.lifeDetectionImage.pixel(12, 7), qRgb(corner[2], corner[1], corner[0]));
        // Pixel (14, 9) lies inside the block, away from its border; (0, 0) is background.
        QCOMPARE(small.lifeDetectionImage.pixel(14, 9), qRgb(255, 255, 255));
        QCOMPARE(small.lifeDetectionImage.pixel(0, 0), qRgb(0, 0, 0));
    }

    void lifeDetectionImage_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<ushort>("block");
        QTest::newRow("off") << false << kWarmBlock;
        // A block at background temperature puts nothing inside the band.
        QTest::newRow("nothing in range") << true << kBackground;
    }

    void lifeDetectionImage()
    {
        QFETCH(bool, enabled);
        QFETCH(ushort, block);
        cv::Mat deciKelvin(kRows, kCols, CV_16U, cv::Scalar(kBackground));
        deciKelvin(cv::Rect(12, 7, 10, 5)).setTo(cv::Scalar(block));
        // Multiplier 2 makes the expected black image 160 × 124.
        ThermogramProcessorConfig config = measuringConfig(TemperatureUnit::DEGREE_C, 2);
        config.lifeDetection.isEnabled = enabled;
        config.testMode = false;
        auto processor = capturingProcessor(config);
        const ThermogramProcessorResult result = process(*processor, toFrame(deciKelvin));
        QVERIFY(result.lifeRegions.empty());
        QVERIFY(!result.testMode);
        QVERIFY(result.contour.isEmpty());
        QCOMPARE(result.contourPixelCount, 0);
        QCOMPARE(result.centroidX, 0.0);
        if (!enabled) {
            QVERIFY(result.lifeDetectionImage.isNull());
            return;
        }
        // Still delivered, all black.
        QCOMPARE(result.lifeDetectionImage.size(), QSize(2 * kCols, 2 * kRows));
        // A black image of the same size and format, so QCOMPARE checks every pixel.
        QImage black(result.lifeDetectionImage.size(), result.lifeDetectionImage.format());
        black.fill(Qt::black);
        QCOMPARE(result.lifeDetectionImage, black);
    }

    void deadPixels_data()
    {
        QTest::addColumn<bool>("mode");
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::newRow("on, DEGREE_C") << true << TemperatureUnit::DEGREE_C;
        QTest::newRow("on, DEGREE_F") << true << TemperatureUnit::DEGREE_F;
        QTest::newRow("off") << false << TemperatureUnit::DEGREE_C;
    }

    // Searched on the deci-Kelvin frame, whatever the unit.
    void deadPixels()
    {
        QFETCH(bool, mode);
        QFETCH(TemperatureUnit, unit);
        // A flat 3000 with one pixel 200 deci-Kelvin above it and one pixel 200 below it.
        cv::Mat deciKelvin(kRows, kCols, CV_16U, cv::Scalar(3000));
        deciKelvin.at<ushort>(2, 5) = 3200;
        deciKelvin.at<ushort>(0, 7) = 2800;
        ThermogramProcessorConfig config;
        config.temperatureUnit = unit;
        config.dnnDenoise = false;
        config.deadPixelMode = mode;
        auto processor = capturingProcessor(config);
        tembratest::LogCapture log;
        const ThermogramProcessorResult result = process(*processor, toFrame(deciKelvin));
        QCOMPARE(result.deadPixelMode, mode);
        QCOMPARE(result.deadPixelCount, mode ? 2 : 0);
        // QPoint takes (x, y), so (7, 0) is row 0, column 7; it comes before (5, 2), which is
        // row-major order.
        QCOMPARE(result.deadPixels, mode ? QList<QPoint>({{7, 0}, {5, 2}}) : QList<QPoint>());
        // One log line per pixel found, counted by the message prefix only.
        QCOMPARE(log.count("DeadPixelFound at ("), mode ? 2 : 0);
    }
};

QTEST_GUILESS_MAIN(TestThermogramProcessorMeasurements)
#include "tst_thermogramprocessormeasurements.moc"
