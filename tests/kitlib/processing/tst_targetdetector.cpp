#include "processing/targetdetector.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace libtembraqt5;

namespace {
constexpr float kCool = 20.0f;
constexpr float kWarm = 100.0f;

cv::Mat background() { return cv::Mat(62, 80, CV_32F, cv::Scalar(kCool)); }

void disc(cv::Mat &frame, cv::Point centre, int radius, float value)
{
    cv::circle(frame, centre, radius, cv::Scalar(value), cv::FILLED, cv::LINE_8);
}

// Passes the centroid through unchanged and counts the steps.
struct CountingSmoothing
{
    int steps = 0;
    TargetDetector::CentroidSmoothing function()
    {
        return [this](const cv::Mat &z) {
            ++steps;
            return z.clone();
        };
    }
};

ThermogramProcessorConfig testSettings(unsigned multiplier = 1)
{
    ThermogramProcessorConfig settings;
    settings.testMode = true;
    settings.windowMultiplier = multiplier;
    return settings;
}
} // namespace

Q_DECLARE_METATYPE(cv::Point)
Q_DECLARE_METATYPE(cv::Rect)

class TestTargetDetector : public QObject
{
    Q_OBJECT

private slots:
    // A uniform frame, and a warm disc beside a value that is not a finite number.
    void noTarget_data()
    {
        QTest::addColumn<float>("odd");
        QTest::newRow("uniform") << kCool;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN();
    }
    void noTarget()
    {
        QFETCH(float, odd);
        cv::Mat frame = background();
        if (odd != kCool) {
            disc(frame, {30, 25}, 6, kWarm);
            frame.at<float>(40, 60) = odd;
        }
        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), kCool, smoothing.function());
        QVERIFY(info.polygon.isEmpty());
        QCOMPARE(info.centroidX, 0.0);
        QCOMPARE(info.centroidY, 0.0);
        QCOMPARE(info.avgTemp, 0.0);
        QCOMPARE(info.minTemp, 0.0);
        QCOMPARE(info.maxTemp, 0.0);
        QCOMPARE(info.pixelCount, 0);
        QCOMPARE(smoothing.steps, 0);
    }

    void discIsFoundMovedByOnePixel()
    {
        cv::Mat frame = background();
        const cv::Point centre(30, 25);
        disc(frame, centre, 6, kWarm);
        const double frameMean = cv::mean(frame)[0];

        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), frameMean, smoothing.function());
        QCOMPARE(smoothing.steps, 1);

        // The filled outline is the disc, cleaned by the median (which trims its four tips), moved
        // one column right and one row down.
        cv::Mat discMask = cv::Mat::zeros(frame.size(), CV_8U);
        disc(discMask, centre + cv::Point(1, 1), 6, 1.0f);
        cv::medianBlur(discMask, discMask, 3);
        QCOMPARE(info.pixelCount, cv::countNonZero(discMask));
        for (const QPointF &p : info.polygon)
            QVERIFY2(discMask.at<uchar>(int(p.y()), int(p.x())) == 1,
                     qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
        QCOMPARE(info.avgTemp, cv::mean(frame, discMask)[0]);
        QVERIFY(info.avgTemp < kWarm); // the moved area reaches over the disc's lower right edge
        QCOMPARE(info.minTemp, double(kCool));
        QCOMPARE(info.maxTemp, double(kWarm));
        QVERIFY(qAbs(info.centroidX - (centre.x + 1)) < 1e-3);
        QVERIFY(qAbs(info.centroidY - (centre.y + 1)) < 1e-3);
    }

    void largerOutlineWins_data()
    {
        QTest::addColumn<cv::Point>("large");
        QTest::addColumn<cv::Point>("small");
        QTest::newRow("larger first") << cv::Point(15, 15) << cv::Point(60, 45);
        QTest::newRow("larger second") << cv::Point(60, 45) << cv::Point(15, 15);
    }

    void largerOutlineWins()
    {
        QFETCH(cv::Point, large);
        QFETCH(cv::Point, small);
        cv::Mat frame = background();
        disc(frame, large, 7, kWarm);
        disc(frame, small, 4, kWarm);

        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), cv::mean(frame)[0], smoothing.function());
        QVERIFY(qAbs(info.centroidX - (large.x + 1)) < 1e-3);
        QVERIFY(qAbs(info.centroidY - (large.y + 1)) < 1e-3);
    }

    // Two mirror-image discs have equal areas; the outline the library lists first stays. It
    // lists the later-scanned disc (the right or the lower one) first.
    void equalAreasKeepTheFirstFound_data()
    {
        QTest::addColumn<cv::Point>("a");
        QTest::addColumn<cv::Point>("b");
        QTest::addColumn<QPointF>("centroid");
        QTest::newRow("side by side") << cv::Point(20, 31) << cv::Point(59, 31) << QPointF(60, 32);
        QTest::newRow("one above the other") << cv::Point(40, 15) << cv::Point(40, 46) << QPointF(41, 47);
    }
    void equalAreasKeepTheFirstFound()
    {
        QFETCH(cv::Point, a);
        QFETCH(cv::Point, b);
        QFETCH(QPointF, centroid);
        cv::Mat frame = background();
        disc(frame, a, 6, kWarm);
        disc(frame, b, 6, kWarm);
        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), cv::mean(frame)[0], smoothing.function());
        QVERIFY2(qAbs(info.centroidX - centroid.x()) < 0.5 && qAbs(info.centroidY - centroid.y()) < 0.5,
                 qPrintable(QStringLiteral("%1, %2").arg(info.centroidX).arg(info.centroidY)));
    }

    // The centroid falls back only while the target's mean is less than 1.0 from the frame mean.
    void fallbackNeedsADifferenceBelowOne_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("+0.999") << 0.999 << true;
        QTest::newRow("-0.999") << -0.999 << true;
        QTest::newRow("+1") << 1.0 << false;
        QTest::newRow("-1") << -1.0 << false;
        QTest::newRow("+1.001") << 1.001 << false;
    }
    void fallbackNeedsADifferenceBelowOne()
    {
        QFETCH(double, offset);
        QFETCH(bool, fallback);
        cv::Mat frame = background();
        disc(frame, {20, 20}, 6, kWarm);
        CountingSmoothing smoothing;
        TargetDetector detector;
        const double avg = detector.detect(frame, testSettings(), 0.0, smoothing.function()).avgTemp;
        const double frameMean = avg + offset;
        if (std::abs(offset) == 1.0)
            QCOMPARE(std::abs(frameMean - avg), 1.0); // exactly on the limit
        const ContourInfo info = detector.detect(frame, testSettings(), frameMean, smoothing.function());
        QCOMPARE(info.avgTemp, avg);
        if (fallback) {
            QCOMPARE(info.centroidX, 40.0);
            QCOMPARE(info.centroidY, 30.0);
        } else {
            QVERIFY(qAbs(info.centroidX - 21.0) < 1e-3 && qAbs(info.centroidY - 21.0) < 1e-3);
        }
    }

    // A lone bright pixel, with the smoothing and the median reduced to nothing and a 3 x 3
    // neighbourhood. The frame's 0 and 255 fix the 8-bit image to the values themselves, so the
    // spot is 255 on a background of 255 - rise. The Gaussian neighbourhood mean at the spot is
    // background + rise / 4 (centre weight 1/4), rounded; the spot is kept when 255 minus that
    // mean exceeds -ceil(C x 2.15): 62 for C = -29 (-62.35), 189 for C = -88 (-189.2).
    //   rise  83: 255 - round(172 + 20.75) = 62   not above 62
    //   rise  84: 255 - (171 + 21)         = 63   kept
    //   rise 252: 255 - (3 + 63)           = 189  not above 189
    //   rise 253: 255 - round(2 + 63.25)   = 190  kept
    // A plain 3 x 3 mean (weight 1/9) would keep all four.
    void adaptiveThresholdOfASpot_data()
    {
        QTest::addColumn<double>("c");
        QTest::addColumn<int>("rise");
        QTest::addColumn<bool>("kept");
        QTest::newRow("C -29, rise 83") << -29.0 << 83 << false;
        QTest::newRow("C -29, rise 84") << -29.0 << 84 << true;
        QTest::newRow("C -88, rise 252") << -88.0 << 252 << false;
        QTest::newRow("C -88, rise 253") << -88.0 << 253 << true;
    }
    void adaptiveThresholdOfASpot()
    {
        QFETCH(double, c);
        QFETCH(int, rise);
        QFETCH(bool, kept);
        cv::Mat frame(62, 80, CV_32F, cv::Scalar(255 - rise));
        frame(cv::Rect(5, 5, 3, 3)).setTo(cv::Scalar(0.0));
        frame.at<float>(30, 50) = 255.0f;
        ThermogramProcessorConfig settings = testSettings();
        settings.targetBilateralDiameter = 3;
        settings.targetBilateralSigmaColor = 1;
        settings.targetBilateralSigmaSpace = 1;
        settings.targetAdaptiveBlockSize = 3;
        settings.targetMedianKernel = 1;
        settings.targetAdaptiveC = c;
        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, settings, cv::mean(frame)[0], smoothing.function());
        if (kept) {
            QCOMPARE(info.polygon, QPolygonF({QPointF(51, 31)}));
            QCOMPARE(info.pixelCount, 1);
        } else {
            QVERIFY(info.polygon.isEmpty());
            QCOMPARE(info.pixelCount, 0);
        }
    }

    void targetLikeTheFrameReportsTheFallbackCentroid()
    {
        // A faint disc is still found, but its mean lies within 1.0 of the frame mean.
        cv::Mat frame = background();
        disc(frame, {20, 20}, 6, kCool + 0.6f);
        const double frameMean = cv::mean(frame)[0];

        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), frameMean, smoothing.function());
        QVERIFY(!info.polygon.isEmpty());
        QVERIFY(qAbs(info.avgTemp - frameMean) < 1.0);
        QCOMPARE(info.centroidX, 40.0);
        QCOMPARE(info.centroidY, 30.0);
        QCOMPARE(smoothing.steps, 1); // the smoother still follows the target
    }

    void smallOutlineIsTakenWhenNoneIsLargeEnough()
    {
        // A 3 x 3 block survives the median as a cross whose outline encloses too little to
        // qualify; the first outline is reported all the same.
        cv::Mat frame = background();
        frame(cv::Rect(30, 30, 3, 3)).setTo(cv::Scalar(kWarm));
        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, testSettings(), cv::mean(frame)[0], smoothing.function());
        QVERIFY(!info.polygon.isEmpty());
        QVERIFY(info.pixelCount > 0);
        QVERIFY(qAbs(info.centroidX - 32.0) < 1e-3);
        QVERIFY(qAbs(info.centroidY - 32.0) < 1e-3);
    }

    void zeroAreaOutlineFallsBackToTheDefaultCentroid_data()
    {
        QTest::addColumn<cv::Rect>("target");
        QTest::addColumn<int>("pixels");
        QTest::newRow("single pixel") << cv::Rect(20, 10, 1, 1) << 1;
        QTest::newRow("one-pixel line") << cv::Rect(20, 10, 8, 1) << 8;
    }

    void zeroAreaOutlineFallsBackToTheDefaultCentroid()
    {
        // Without the median's cleaning a thin target stays, and its outline encloses nothing.
        QFETCH(cv::Rect, target);
        QFETCH(int, pixels);
        cv::Mat frame = background();
        frame(target).setTo(cv::Scalar(kWarm));
        ThermogramProcessorConfig settings = testSettings();
        settings.targetMedianKernel = 1;
        cv::Mat fed;
        TargetDetector detector;
        const ContourInfo info = detector.detect(frame, settings, cv::mean(frame)[0], [&fed](const cv::Mat &z) {
            fed = z.clone();
            return z.clone();
        });
        QCOMPARE(fed.at<float>(0, 0), 40.0f);
        QCOMPARE(fed.at<float>(1, 0), 30.0f);
        QCOMPARE(info.centroidX, 40.0);
        QCOMPARE(info.centroidY, 30.0);
        QCOMPARE(info.pixelCount, pixels); // the moved outline covers the moved target
        QCOMPARE(info.polygon.first(), QPointF(target.x + 1, target.y + 1));
    }

    void polygonIsScaledByTheWindowMultiplier()
    {
        // The median trims the block's corners, so its top edge starts at column 9, row 19: the
        // outline point (10, 20) after the move.
        cv::Mat frame = background();
        frame(cv::Rect(8, 19, 12, 10)).setTo(cv::Scalar(kWarm));
        const double frameMean = cv::mean(frame)[0];
        CountingSmoothing smoothing;
        TargetDetector detector;
        const ContourInfo one = detector.detect(frame, testSettings(1), frameMean, smoothing.function());
        const ContourInfo five = detector.detect(frame, testSettings(5), frameMean, smoothing.function());
        QVERIFY(one.polygon.contains(QPointF(10, 20)));
        QVERIFY(five.polygon.contains(QPointF(50, 100)));
        QCOMPARE(five.polygon.size(), one.polygon.size());
        for (int i = 0; i < one.polygon.size(); ++i)
            QCOMPARE(five.polygon[i], one.polygon[i] * 5.0);
        // Centroid and temperatures stay in sensor pixels and the frame's unit.
        QCOMPARE(five.centroidX, one.centroidX);
        QCOMPARE(five.centroidY, one.centroidY);
        QCOMPARE(five.pixelCount, one.pixelCount);
        QCOMPARE(five.avgTemp, one.avgTemp);
    }
};

QTEST_GUILESS_MAIN(TestTargetDetector)
#include "tst_targetdetector.moc"
