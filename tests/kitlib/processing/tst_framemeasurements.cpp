/*
 * Checks FrameMeasurements on small float frames built in memory, with each case supplied by a
 * matching _data table. deadPixels fills an 80 x 62 frame with 3000 and overwrites a few pixels.
 * It then runs findDeadPixels with a delta of 100 and compares the count, the points in their
 * expected order and the log lines captured during the call. statistics fills frames of several
 * sizes with x + 100 * y and plants extreme values just outside a fixed rectangle. It then checks
 * the minimum, maximum, whole-frame mean and the rectangle's mean.
 */
#include "framemeasurements.h"
#include "logcapture.h"

#include <QtTest>

#include <opencv2/core.hpp>

using namespace libtembraqt5;

namespace {
// One pixel to overwrite on the uniform frame: column x, row y and its new value.
struct Pixel
{
    int x;
    int y;
    float value;
};
} // namespace

// Registers the vector of the local struct with the meta-type system so a QTest column can hold
// it.
Q_DECLARE_METATYPE(QVector<Pixel>)

class TestFrameMeasurements : public QObject
{
    Q_OBJECT

private slots:
    void deadPixels_data()
    {
        QTest::addColumn<QVector<Pixel>>("pixels");
        QTest::addColumn<QList<QPoint>>("expected");

        // Every frame is 80 x 62 at 3000 dK; the deviations cancel, so the mean stays 3000.
        QTest::newRow("cold before hot") << QVector<Pixel>{{5, 2, 3200.0f}, {7, 0, 2800.0f}}
                                         << QList<QPoint>{{7, 0}, {5, 2}};
        // Two hot and two cold pixels; within each group the expected order is by row, then
        // column, so (40, 5) precedes (0, 6) and (10, 1) precedes (2, 3).
        QTest::newRow("row-major within each group")
                << QVector<Pixel>{{10, 1, 3200.0f}, {2, 3, 3200.0f}, {40, 5, 2800.0f}, {0, 6, 2800.0f}}
                << QList<QPoint>{{40, 5}, {0, 6}, {10, 1}, {2, 3}};
        // With the mean at 3000 and delta 100, 2900 lies exactly on the lower limit and is
        // expected as dead, while 3100 on the upper limit is expected to be ignored.
        QTest::newRow("m - delta is dead, m + delta is not")
                << QVector<Pixel>{{1, 1, 3100.0f}, {3, 3, 2900.0f}} << QList<QPoint>{{3, 3}};
        QTest::newRow("within delta") << QVector<Pixel>{{1, 1, 3099.0f}, {3, 3, 2901.0f}} << QList<QPoint>{};
        // No pixels overwritten: mode must still be set, with a count of zero and no log lines.
        QTest::newRow("uniform") << QVector<Pixel>{} << QList<QPoint>{};
    }

    void deadPixels()
    {
        QFETCH(QVector<Pixel>, pixels);
        QFETCH(QList<QPoint>, expected);

        // Rows come first in the cv::Mat constructor and in at(), so (62, 80) is 80 columns wide
        // and pixels are written at (y, x).
        cv::Mat frame(62, 80, CV_32F, cv::Scalar(3000.0));
        for (const Pixel &p : pixels)
            frame.at<float>(p.y, p.x) = p.value;

        // Created before the call so the messages findDeadPixels writes can be compared
        // afterwards.
        tembratest::LogCapture log;
        const DeadPixelInfo info = FrameMeasurements::findDeadPixels(frame, 100.0);
        QVERIFY(info.mode);
        QCOMPARE(info.count, expected.size());
        QCOMPARE(info.points, expected);

        // One expected message per reported point, in the same order; the text, including its
        // double space, must match exactly.
        QStringList lines;
        for (const QPoint &p : expected)
            lines << QStringLiteral("DeadPixelFound at ( %1 ,  %2 )").arg(p.x()).arg(p.y());
        QCOMPARE(log.lines(), lines);
    }

    void statistics_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("roiMean");

        // value = column + 100 * row: a rectangle's mean is its centre column + 100 * centre row.
        QTest::newRow("80 x 62") << 80 << 62 << 28.5 + 2350.0;
        // Any frame of at least 50 columns and 45 rows holds the whole rectangle, columns 9..48
        // and rows 4..43: centre column 28.5, centre row 23.5, so 28.5 + 100 * 23.5.
        QTest::newRow("160 x 120") << 160 << 120 << 28.5 + 2350.0;
        QTest::newRow("50 x 50") << 50 << 50 << 28.5 + 2350.0;
        // Smaller than the rectangle: measured where they overlap (columns 9..19, rows 4..9).
        QTest::newRow("20 x 10") << 20 << 10 << 14.0 + 650.0;
    }

    void statistics()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(double, roiMean);

        cv::Mat frame(rows, cols, CV_32F);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                frame.at<float>(y, x) = static_cast<float>(x + 100 * y);
        // Closed-form frame sum: each row's columns add to cols * (cols - 1) / 2, and the row
        // terms add to 100 * rows * (rows - 1) / 2 per column. For 80 x 62 that is 39.5 * 4960 +
        // 3050 * 4960.
        double sum = (cols - 1) / 2.0 * cols * rows + 100.0 * (rows - 1) / 2.0 * rows * cols;
        // Extremes just outside the rectangle move the frame's figures but not the rectangle's.
        const int right = std::min(49, cols - 1);
        const int below = std::min(44, rows - 1);
        const float hot = 1.0e5f;
        const float cold = -1.0e5f;
        // Adjusts the sum by the difference each planted value makes, so the expected mean stays
        // exact. (4, 8) is just left of the rectangle and (3, 9) just above it.
        sum += hot - frame.at<float>(4, 8) + cold - frame.at<float>(3, 9);
        frame.at<float>(4, 8) = hot;
        frame.at<float>(3, 9) = cold;
        // Only frames reaching column 49 and row 44 get the planted values to the right and below;
        // the 20 x 10 frame skips this step.
        if (right == 49 && below == 44) {
            sum += hot - frame.at<float>(43, 49) + hot - frame.at<float>(44, 48);
            frame.at<float>(43, 49) = hot;
            frame.at<float>(44, 48) = hot;
        }

        const FrameMeasurements::Statistics stats = FrameMeasurements::statistics(frame);
        QCOMPARE(stats.min, double(cold));
        QCOMPARE(stats.max, double(hot));
        // The mean is checked against the adjusted sum with a 1e-6 tolerance; the rectangle mean
        // gets a tighter 1e-9 and prints the actual value on failure.
        QVERIFY(qAbs(stats.mean - sum / (cols * rows)) < 1e-6);
        QVERIFY2(qAbs(stats.roiMean - roiMean) < 1e-9, qPrintable(QString::number(stats.roiMean)));
    }
};

QTEST_GUILESS_MAIN(TestFrameMeasurements)
#include "tst_framemeasurements.moc"
