/*
 * Exercises a filter that keeps one estimate and one error per element of a float matrix. As the
 * worked numbers show, each update computes gain = error / (error + depth), moves the estimate by
 * gain times (input − estimate), then sets error = (1 − gain) × error + changeGain × |estimate
 * change|. The estimate starts at zero and every error starts at the initial value. The cases
 * trace the first two steps by hand and check element independence, reset and input checks.
 */
#include "temporalpixelfilter.h"

#include <QtTest>

#include <opencv2/core.hpp>

using namespace libtembraqt5;

namespace {

// Builds the 2 x 1 single-channel float input that fits every filter below that is built with one
// column and two rows, so elements 0 and 1 are updated side by side.
cv::Mat pair(float a, float b)
{
    cv::Mat m(2, 1, CV_32FC1);
    m.at<float>(0) = a;
    m.at<float>(1) = b;
    return m;
}

} // namespace

class TestTemporalPixelFilter : public QObject
{
    Q_OBJECT

private slots:
    // The constructor takes columns first: (3, 2) yields 2 rows by 3 columns, with a zero estimate
    // and every error at the initial 4.
    void columnsThenRows()
    {
        TemporalPixelFilter filter(3, 2, 4.0f, 4.0f, 0.1f);
        QCOMPARE(filter.estimate().rows, 2);
        QCOMPARE(filter.estimate().cols, 3);
        QCOMPARE(filter.estimate().type(), CV_32FC1);
        QCOMPARE(cv::countNonZero(filter.estimate()), 0);
        QCOMPARE(filter.error().at<float>(1, 2), 4.0f);
    }

    // The processor's three instances, fed the same input twice.
    void firstTwoOutputs_data()
    {
        QTest::addColumn<float>("depth");
        QTest::addColumn<float>("initialError");
        QTest::addColumn<float>("changeGain");
        QTest::addColumn<float>("inLow");
        QTest::addColumn<float>("inHigh");
        QTest::addColumn<float>("firstLow");
        QTest::addColumn<float>("firstHigh");
        QTest::addColumn<float>("secondLow");
        QTest::addColumn<float>("secondHigh");
        QTest::addColumn<double>("tolerance");
        // Range smoother trace: gain 4 / (4 + 4) = 0.5 gives 10 and 20; the errors become 2 + 0.1
        // x 10 = 3 and 2 + 0.1 x 20 = 4, so gains 3/7 and 1/2 give 10 + 10 x 3/7 = 14.2857 and 30.
        QTest::newRow("range smoother") << 4.0f << 4.0f << 0.1f << 20.0f << 40.0f << 10.0f << 20.0f
                                        << 14.2857f << 30.0f << 0.001;
        // The small depth lets the first change of 1450 raise the error to about 725, so the
        // second gain is nearly 1 and the output lands close to the input, hence the looser
        // tolerance.
        QTest::newRow("denoiser range smoother")
            << 0.5f << 0.5f << 0.5f << 2900.0f << 3100.0f << 1450.0f << 1550.0f << 2899.0f << 3099.0f << 0.05;
        QTest::newRow("centroid smoother") << 1.0f << 1.0f << 0.1f << 40.0f << 30.0f << 20.0f << 15.0f
                                           << 34.2857f << 25.0f << 0.001;
    }
    void firstTwoOutputs()
    {
        QFETCH(float, depth);
        QFETCH(float, initialError);
        QFETCH(float, changeGain);
        QFETCH(float, inLow);
        QFETCH(float, inHigh);
        QFETCH(float, firstLow);
        QFETCH(float, firstHigh);
        QFETCH(float, secondLow);
        QFETCH(float, secondHigh);
        QFETCH(double, tolerance);
        TemporalPixelFilter filter(1, 2, depth, initialError, changeGain);
        const cv::Mat first = filter.update(pair(inLow, inHigh));
        QCOMPARE(first.at<float>(0), firstLow);
        QCOMPARE(first.at<float>(1), firstHigh);
        const cv::Mat second = filter.update(pair(inLow, inHigh));
        QVERIFY2(std::abs(second.at<float>(0) - secondLow) < tolerance, qPrintable(QString::number(second.at<float>(0))));
        QVERIFY2(std::abs(second.at<float>(1) - secondHigh) < tolerance, qPrintable(QString::number(second.at<float>(1))));
        // The returned matrix is a copy: changing it does not touch the filter.
        cv::Mat copy = second;
        copy.setTo(cv::Scalar(-1.0));
        QVERIFY(filter.estimate().at<float>(0) > 0.0f);
    }

    void errorsAndGains()
    {
        TemporalPixelFilter filter(1, 2, 4.0f, 4.0f, 0.1f);
        filter.update(pair(20.0f, 40.0f));
        QCOMPARE(filter.gain().at<float>(0), 0.5f);
        QCOMPARE(filter.error().at<float>(0), 3.0f); // 0.5 * 4 + 0.1 * 10
        QCOMPARE(filter.error().at<float>(1), 4.0f); // 0.5 * 4 + 0.1 * 20
        filter.update(pair(20.0f, 40.0f));
        QCOMPARE(filter.gain().at<float>(0), 3.0f / 7.0f);
        QCOMPARE(filter.gain().at<float>(1), 0.5f);
        // The element with the larger first change is the closer one now.
        QVERIFY(filter.estimate().at<float>(1) / 40.0f > filter.estimate().at<float>(0) / 20.0f);
    }

    void steadyInputShrinksError()
    {
        TemporalPixelFilter filter(1, 2, 4.0f, 4.0f, 0.1f);
        filter.update(pair(0.0f, 0.0f)); // estimate stays 0
        QCOMPARE(filter.estimate().at<float>(0), 0.0f);
        QCOMPARE(filter.error().at<float>(0), 2.0f); // (1 - 0.5) * 4
        filter.update(pair(0.0f, 0.0f));
        // The second gain is 2 / (2 + 4) with no change term, because the estimate does not move
        // from 0.
        QCOMPARE(filter.error().at<float>(0), (1.0f - 2.0f / 6.0f) * 2.0f);
    }

    void stepRaisesErrorByChangeGain()
    {
        TemporalPixelFilter slow(1, 2, 4.0f, 4.0f, 0.0f);
        TemporalPixelFilter fast(1, 2, 4.0f, 4.0f, 0.5f);
        for (TemporalPixelFilter *f : {&slow, &fast})
            f->update(pair(100.0f, 0.0f));
        // Same first step; the change gain adds g * |change| to the error.
        QCOMPARE(slow.estimate().at<float>(0), fast.estimate().at<float>(0));
        QCOMPARE(fast.error().at<float>(0) - slow.error().at<float>(0), 0.5f * 50.0f);
        // Fast's error of 27 gives a gain of 27 / 31, against slow's 2 / 6, so fast moves much
        // closer to 100.
        slow.update(pair(100.0f, 0.0f));
        fast.update(pair(100.0f, 0.0f));
        QVERIFY(fast.estimate().at<float>(0) > slow.estimate().at<float>(0));
    }

    void elementsIndependent()
    {
        TemporalPixelFilter a(1, 2, 4.0f, 4.0f, 0.1f);
        TemporalPixelFilter b(1, 2, 4.0f, 4.0f, 0.1f);
        // Element 1 of b swings as far as −3600 while element 0 matches a; equal results show that
        // no value leaks across elements.
        for (int i = 0; i < 5; ++i) {
            a.update(pair(20.0f, 40.0f));
            b.update(pair(20.0f, -900.0f * i));
        }
        QCOMPARE(a.estimate().at<float>(0), b.estimate().at<float>(0));
        QCOMPARE(a.error().at<float>(0), b.error().at<float>(0));
    }

    void resetAndDepth()
    {
        TemporalPixelFilter filter(1, 2, 4.0f, 4.0f, 0.1f);
        filter.update(pair(20.0f, 40.0f));
        const float gain = filter.gain().at<float>(0);
        // Zeroes the estimate and sets every error to 3; the 0.2 change gain shows in the error
        // after the next step.
        filter.reset(1.0f, 3.0f, 0.2f);
        QCOMPARE(filter.estimate().at<float>(0), 0.0f);
        QCOMPARE(filter.error().at<float>(1), 3.0f);
        QCOMPARE(filter.gain().at<float>(0), gain); // recomputed before use, so kept
        filter.setDepth(1.0f);
        QCOMPARE(filter.update(pair(8.0f, 8.0f)).at<float>(0), 6.0f); // 3 / (3 + 1) * 8
        QCOMPARE(filter.error().at<float>(0), 0.25f * 3.0f + 0.2f * 6.0f);
    }

    void wrongInputIsRejected()
    {
        TemporalPixelFilter filter(1, 2, 4.0f, 4.0f, 0.1f);
        // A size or type other than the filter's 2 x 1 CV_32FC1 throws cv::Exception, and element
        // 0 staying 0 shows the estimate was left alone.
        QVERIFY_EXCEPTION_THROWN(filter.update(cv::Mat(3, 1, CV_32FC1, cv::Scalar(1.0))), cv::Exception);
        QVERIFY_EXCEPTION_THROWN(filter.update(cv::Mat(2, 1, CV_64FC1, cv::Scalar(1.0))), cv::Exception);
        QCOMPARE(filter.estimate().at<float>(0), 0.0f);
    }
};

QTEST_APPLESS_MAIN(TestTemporalPixelFilter)
#include "tst_temporalpixelfilter.moc"
