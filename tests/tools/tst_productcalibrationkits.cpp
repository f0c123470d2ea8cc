#include "evksimfixture.h"
#include "framelayout.h"
#include "metatypes.h"
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"
#include "tembraevk.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <cmath>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// The window only checks that a panel was given and never touches it.
QWidget *panel(int i)
{
    alignas(16) static char storage[2][16];
    return reinterpret_cast<QWidget *>(storage[i]);
}

// The sensor temperature word of the tile's last frame.
quint16 dieWord(const PanoramicImageLabel &tile)
{
    const QByteArray raw = tile.getRawData();
    const FrameLayout *layout = frameLayoutForPayloadSize(raw.size());
    return layout ? readUShortLE(raw, layout->headerOffset + 4) : 0;
}

} // namespace

class TestProductCalibrationKits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    // Two kits of different sensors streaming through their controllers into the window's tiles,
    // as the kit panels wire them; the run samples both at every tick of a test row.
    void runWithTwoSimulatedKits()
    {
        SimulatedKit small(QStringLiteral("80x62-plain"));
        SimulatedKit large(QStringLiteral("160x120"));
        QVERIFY2(small.ok(), qPrintable(small.error()));
        QVERIFY2(large.ok(), qPrintable(large.error()));
        TembraEvk smallEvk(5);
        TembraEvk largeEvk(5);

        ProductCalibrationWidget window;
        PanoramicImageLabel *tiles[] = {window.registerViewer(panel(0)), window.registerViewer(panel(1))};
        TembraEvk *controllers[] = {&smallEvk, &largeEvk};
        for (int i = 0; i < 2; ++i) {
            connect(controllers[i], &TembraEvk::_stateUpdated, tiles[i], &PanoramicImageLabel::receiveNewTembraEvkState);
            connect(controllers[i], &TembraEvk::newResultReady, tiles[i], &PanoramicImageLabel::receiveNewResult);
        }
        QVERIFY(small.connect(smallEvk, Link::TCP));
        QVERIFY(large.connect(largeEvk, Link::TCP));
        smallEvk.toggleGettingContinuous();
        largeEvk.toggleGettingContinuous();
        QTRY_VERIFY_WITH_TIMEOUT(tiles[0]->getRawData().size() == 10240 && tiles[1]->getRawData().size() == 39680,
                                 30000);

        // The scene's background stands for the ambient, its hot disc for the black body.
        QStandardItemModel *model = window.scheduleModel();
        model->removeRows(0, model->rowCount());
        window.addTestStep(22.0f, 50.0f, 4);
        window.addRestStep(1);
        QSignalSpy triggered(&window, &ProductCalibrationWidget::calibration_triggered);
        qint64 now = 0;
        window.setStepTimeSource([&now] { return now; });
        QTest::mouseClick(window.findChild<QPushButton *>("button_start"), Qt::LeftButton);

        // The run ticks as its one-second timer would, but each tick waits until both kits have
        // sent a frame of another sensor temperature: a loaded machine may deliver no new frame
        // within a second, and points of one sensor temperature give no line to fit.
        auto *timer = window.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(timer->isActive());
        timer->stop();
        quint16 lastDie[2] = {0, 0};
        for (int tick = 0; tick < 20 && (triggered.isEmpty() || triggered.last().at(0).toBool()); ++tick) {
            for (int i = 0; i < 2; ++i) {
                QTRY_VERIFY_WITH_TIMEOUT(dieWord(*tiles[i]) != lastDie[i], 30000);
                lastDie[i] = dieWord(*tiles[i]);
            }
            now += 1000;
            window.getFrameFromThermogram();
        }
        for (int tick = 0; tick < 5; ++tick) {
            now += 1000;
            window.getFrameFromThermogram();
        }
        QVERIFY(triggered.count() >= 3);
        QCOMPARE(triggered.first().at(0).toBool(), true);
        QCOMPARE(triggered.last().at(0).toBool(), false);

        const QStringList log = window.findChild<QTextBrowser *>("log_view")->toPlainText().split('\n');
        QVERIFY(!log.contains("No data received on device #0"));
        QVERIFY(!log.contains("No data received on device #1"));
        for (int slot = 0; slot < 2; ++slot) {
            const CalibrationHelper *helper = window.calibrator(slot);
            QVERIFY2(helper->points().size() >= 2, qPrintable(QString::number(helper->points().size())));
            QVERIFY(log.count(QString("[Device%1 #1 result]").arg(slot)) >= 2);
            QVERIFY(std::isfinite(helper->gainSlope()) && std::isfinite(helper->gainIntercept()));
            QVERIFY(std::isfinite(helper->offsetSlope()) && std::isfinite(helper->offsetIntercept()));
            const int info = log.indexOf(QString("[Info of device #%1]").arg(slot));
            QVERIFY(info > 0);
            QVERIFY2(!log.at(info + 1).contains("nan") && !log.at(info + 2).contains("nan"),
                     qPrintable(log.at(info + 1) + " / " + log.at(info + 2)));
            // The points see the scene: about 22 degrees around, about 50 in the disc.
            for (const CalibrationPoint &point : helper->points()) {
                QVERIFY2(std::fabs(point.peakLow - 22.0f) < 3.0f, qPrintable(QString::number(double(point.peakLow))));
                QVERIFY2(std::fabs(point.peakHigh - 50.0f) < 3.0f, qPrintable(QString::number(double(point.peakHigh))));
            }
        }
        QVERIFY(log.filter("Ttm = ").size() >= 6);
    }
};

QTEST_MAIN(TestProductCalibrationKits)
#include "tst_productcalibrationkits.moc"
