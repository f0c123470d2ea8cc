#include "frameratemeter.h"

#include <QtTest>

#include <optional>

using namespace libtembraqt5;

Q_DECLARE_METATYPE(QList<qint64>)

class TestFrameRateMeter : public QObject
{
    Q_OBJECT

private slots:
    // The rate after the last stamp of each row; -1 for no rate.
    void rate_data()
    {
        QTest::addColumn<QList<qint64>>("stamps");
        QTest::addColumn<double>("fps");
        QTest::newRow("one stamp") << QList<qint64>{100} << -1.0;
        QTest::newRow("two stamps 100 ms apart") << QList<qint64>{0, 100} << 10.0;
        QTest::newRow("three stamps over 50 ms") << QList<qint64>{0, 25, 50} << 40.0;
        QTest::newRow("same moment") << QList<qint64>{70, 70} << -1.0;
        // Eight stamps 100 ms apart after a slow start: only the last eight count, 7 intervals in 700 ms.
        QTest::newRow("window of eight") << QList<qint64>{0, 5000, 5100, 5200, 5300, 5400, 5500, 5600, 5700}
                                         << 10.0;
        QTest::newRow("window still holds the gap") << QList<qint64>{0, 1000, 1100, 1200, 1300, 1400, 1500, 1600}
                                                    << 7.0 / 1.6;
    }
    void rate()
    {
        QFETCH(QList<qint64>, stamps);
        QFETCH(double, fps);
        FrameRateMeter meter;
        std::optional<double> last;
        for (const qint64 stamp : stamps)
            last = meter.addFrame(stamp);
        if (fps < 0) {
            QVERIFY(!last);
        } else {
            QVERIFY(last);
            QVERIFY2(qAbs(*last - fps) < 1e-9, qPrintable(QString::number(*last, 'g', 17)));
        }
    }

    // After clearing, a rate never spans the time before.
    void clearForgets()
    {
        FrameRateMeter meter;
        meter.addFrame(0);
        meter.addFrame(1000);
        meter.clear();
        QVERIFY(!meter.addFrame(60000));
        const std::optional<double> fps = meter.addFrame(60050);
        QVERIFY(fps);
        QCOMPARE(*fps, 20.0);
    }
};

QTEST_GUILESS_MAIN(TestFrameRateMeter)
#include "tst_frameratemeter.moc"
