#include "framegeometry.h"
#include "framelayout.h"
#include "metatypes.h"
#include "panoramicimagelabel.h"
#include "payloadbuilder.h"
#include "productcalibrationwidget.h"
#include "thermogram.h"
#include "thermogramprocessor.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace libtembraqt5;

namespace {

// The window only checks that a panel was given and never touches it.
QWidget *panel(int i)
{
    alignas(16) static char storage[4][16];
    return reinterpret_cast<QWidget *>(storage[i]);
}

// A payload of the given layout that shows an ambient region at 24.85 degrees C (2981 dK) and a
// black body at 34.85 (3081 dK), two fifths and three fifths of the frame, or the black body in
// only the given number of pixels at the frame's end; header word 2 is the sensor temperature in
// centi-Kelvin.
QByteArray twoRegionPayload(int payloadBytes, quint16 dieCentiKelvin = 30315, int blackBodyPixels = -1)
{
    const FrameLayout *layout = frameLayoutForPayloadSize(payloadBytes);
    const size_t count = size_t(layout->columns * layout->rows);
    const size_t ambient = blackBodyPixels < 0 ? count * 2 / 5 : count - size_t(blackBodyPixels);
    std::vector<quint16> pixels(count, 3081);
    std::fill(pixels.begin(), pixels.begin() + long(ambient), quint16(2981));
    return tembratest::framePayload(payloadBytes, {7, 33000, dieCentiKelvin, 0, 0}, pixels);
}

// What the real processor makes of the payload, the raw payload kept in the result.
ThermogramProcessorResult processed(const QByteArray &payload)
{
    registerTembraMetaTypes();
    ThermogramProcessorConfig config;
    config.dnnDenoise = false;
    ThermogramProcessor processor(config);
    processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    std::optional<ThermogramProcessorResult> result;
    QObject::connect(&processor, &ThermogramProcessor::resultReady, &processor,
                     [&result](const ThermogramProcessorResult &r) { result = r; }, Qt::DirectConnection);
    processor.processNewThermogram(payload, Thermogram<ushort>(payload));
    return result.value_or(ThermogramProcessorResult());
}

// The window with an injected step clock; ticks are run by hand, never by waiting.
class Run
{
public:
    Run() : triggered(&window, &ProductCalibrationWidget::calibration_triggered)
    {
        window.setStepTimeSource([this] { return now; });
    }

    PanoramicImageLabel *registerKit(int i) { return window.registerViewer(panel(i)); }

    static void feed(PanoramicImageLabel *tile, const QByteArray &payload)
    {
        tile->receiveNewTembraEvkState(GETTING_CONTINUOUS);
        tile->receiveNewResult(processed(payload));
    }

    QPushButton *start() const { return window.findChild<QPushButton *>("button_start"); }
    QCheckBox *manual() const { return window.findChild<QCheckBox *>("checkBox_manually_control"); }
    QProgressBar *progress() const { return window.findChild<QProgressBar *>("progressBar"); }
    QTimer *tickTimer() const { return window.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly); }

    void clickStart() { QTest::mouseClick(start(), Qt::LeftButton); }
    void tick(qint64 ms = 1000)
    {
        now += ms;
        window.getFrameFromThermogram();
    }
    // Ticks until the run is idle again; the number of ticks it took.
    int tickToFinish(qint64 ms = 1000, int limit = 200)
    {
        int ticks = 0;
        while (tickTimer()->isActive() && ticks < limit) {
            tick(ms);
            ++ticks;
        }
        return ticks;
    }

    void setSchedule(const QVector<QStringList> &rows)
    {
        QStandardItemModel *model = window.scheduleModel();
        model->removeRows(0, model->rowCount());
        for (const QStringList &row : rows)
            model->appendRow({new QStandardItem(row[0]), new QStandardItem(row[1]), new QStandardItem(row[2])});
    }

    QStringList log() const { return window.findChild<QTextBrowser *>("log_view")->toPlainText().split('\n'); }
    // The log from the begin line of the last run on.
    QStringList runLog() const
    {
        const QStringList all = log();
        return all.mid(all.lastIndexOf("==== Calibration begin ===="));
    }
    QList<bool> triggers() const
    {
        QList<bool> values;
        for (const QList<QVariant> &args : triggered)
            values << args.at(0).toBool();
        return values;
    }

    ProductCalibrationWidget window;
    qint64 now = 1000000;
    QSignalSpy triggered;
};

QStringList resultBlock(int slot, int step, const QString &ttm, const QString &peaks, const QString &fit)
{
    return {"", QString("[Device%1 #%2 result]").arg(slot).arg(step), "Ttm = " + ttm, peaks, fit};
}

QString fromEnd(const QStringList &lines, int back)
{
    return lines.at(lines.size() - back);
}

QWidget *topLevel(const QString &title)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->windowTitle() == title)
            return w;
    }
    return nullptr;
}

} // namespace

class TestProductCalibrationRun : public QObject
{
    Q_OBJECT

private slots:
    void defaultScheduleAutomatic_data();
    void defaultScheduleAutomatic();
    void manualModeWaitsAfterLongRests();
    void manualModeWithoutWaits();
    void uncheckingManualControl();
    void sevenRowProgress();
    void durationThatIsNotANumber();
    void longestDuration_data();
    void longestDuration();
    void rowTurnedIntoRest();
    void twoTestRowsInARow();
    void emptySchedule();
    void rowsRemovedDuringRun();
    void tileSizes_data();
    void tileSizes();
    void twoKitsOfDifferentSizes();
    void tilesWithoutUsableFrame();
    void disconnectedKit();
    void finishWithOnePoint();
    void secondRunFitsPointsOfBoth();
    void debugViewsFollowTheRun();
};

void TestProductCalibrationRun::defaultScheduleAutomatic_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("samplesPerTest");
    QTest::addColumn<QList<bool>>("triggers");
    QTest::addColumn<QString>("firstRest");
    QTest::addColumn<int>("totalTicks");
    // Ticks a little over a second apart: a one-second rest is over at its first tick.
    QTest::newRow("rest over at first tick")
        << 1001 << 5 << QList<bool>{true, false, false, true, false, false, true, false, false, true, false, false,
                                    true, false, false, false}
        << "#2 resting..." << 5 * 5 + 5 * 1 + 1;
    // Ticks exactly a second apart: a step lasts one tick more.
    QTest::newRow("rest over at second tick")
        << 1000 << 6 << QList<bool>{true, false, true, false, true, false, true, false, true, false, false}
        << "#1 resting..." << 5 * 6 + 4 * 2 + 1 + 1;
}

void TestProductCalibrationRun::defaultScheduleAutomatic()
{
    QFETCH(int, tickMs);
    QFETCH(int, samplesPerTest);
    QFETCH(QList<bool>, triggers);
    QFETCH(QString, firstRest);
    QFETCH(int, totalTicks);

    Run run;
    PanoramicImageLabel *tile = run.registerKit(0);
    Run::feed(tile, twoRegionPayload(10240));
    run.clickStart();
    QVERIFY(!run.start()->isEnabled());
    QVERIFY(run.tickTimer()->isActive());
    QCOMPARE(run.tickTimer()->interval(), 1000);

    // The first test row, sampled once a tick; the tick that ends it already counts the next row.
    for (int i = 0; i < samplesPerTest + 1; ++i)
        run.tick(tickMs);
    QStringList expected{"==== Calibration begin ====", "Sampling for Test #1"};
    for (int i = 0; i < samplesPerTest; ++i)
        expected << resultBlock(0, i + 1 < samplesPerTest ? 1 : 2, "30.00", "Tm_a = 24.90, Tm_bb = 34.90",
                                "sigma = 0.50, delta = 19.90");
    expected << "" << firstRest << "";
    QCOMPARE(run.runLog(), expected);

    const int ticks = run.tickToFinish(tickMs);
    QVERIFY(!run.tickTimer()->isActive());
    QCOMPARE(run.triggers(), triggers);
    QVERIFY(run.start()->isEnabled());
    QCOMPARE(run.progress()->value(), 100);
    // The last rest is cut short: by its first tick the bar is full.
    QCOMPARE(ticks + samplesPerTest + 1, totalTicks);

    const QStringList log = run.runLog();
    QCOMPARE(log.filter("Sampling for Test #"),
             (QStringList{"Sampling for Test #1", "Sampling for Test #3", "Sampling for Test #5", "Sampling for Test #7",
                          "Sampling for Test #9"}));
    QCOMPARE(log.filter("[Device0 #").size(), 5 * samplesPerTest);
    QCOMPARE(log.count("[Device0 #10 result]"), 1);
    QCOMPARE(log.filter("resting...").size(), 5);
    // Ta 50 and Tbb 60 on the same scene: the point of the last row.
    QCOMPARE(log.filter(", delta = ").last(), QString("sigma = 1.00, delta = -25.10"));
    QCOMPARE(log.mid(log.indexOf("==== Calibration finish ====")).size(), 5);
    QCOMPARE(log.at(log.size() - 3), QString("[Info of device #0]"));
    QVERIFY(log.at(log.size() - 2).startsWith("sigma = "));
    QVERIFY(log.at(log.size() - 1).startsWith("delta = "));
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(5 * samplesPerTest));
}

void TestProductCalibrationRun::manualModeWaitsAfterLongRests()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    QTest::mouseClick(run.manual(), Qt::LeftButton);
    QVERIFY(run.manual()->isChecked());
    run.clickStart();
    for (int i = 0; i < 6; ++i)
        run.tick(1000); // row 1, six samples
    run.tick(1000);     // rest row 2: resting line with its own index
    QCOMPARE(fromEnd(run.runLog(), 2), QString("#1 resting..."));
    QVERIFY(!run.start()->isEnabled());
    run.tick(1000); // the rest is over: the run waits for the operator
    QVERIFY(run.start()->isEnabled());
    QCOMPARE(run.start()->styleSheet(), QString("background-color: rgb(255,0,0);"));
    const int lines = run.log().size();
    for (int i = 0; i < 5; ++i)
        run.tick(1000);
    QCOMPARE(run.log().size(), lines);
    QCOMPARE(run.triggers(), (QList<bool>{true, false}));

    run.clickStart();
    QVERIFY(!run.start()->isEnabled());
    QCOMPARE(run.start()->styleSheet(), QString());
    run.tick(1000);
    QCOMPARE(run.triggers(), (QList<bool>{true, false, true}));
    QCOMPARE(run.runLog().filter("Sampling for Test #").last(), QString("Sampling for Test #3"));

    // Each later rest waits too, except the last row: by then the bar is full.
    int presses = 0;
    int ticks = 0;
    while (run.tickTimer()->isActive() && ticks++ < 200) {
        run.tick(1000);
        if (run.start()->isEnabled() && run.tickTimer()->isActive()) {
            run.clickStart();
            ++presses;
        }
    }
    QVERIFY(!run.tickTimer()->isActive());
    QCOMPARE(presses, 3);
    QCOMPARE(run.runLog().filter("Sampling for Test #").size(), 5);
    QCOMPARE(run.triggers().count(true), 5);
    QCOMPARE(run.triggers().last(), false);
}

void TestProductCalibrationRun::manualModeWithoutWaits()
{
    // One-second rests over at their first tick do not wait, even in manual mode.
    Run automatic;
    Run manual;
    Run::feed(automatic.registerKit(0), twoRegionPayload(10240));
    Run::feed(manual.registerKit(0), twoRegionPayload(10240));
    QTest::mouseClick(manual.manual(), Qt::LeftButton);
    automatic.clickStart();
    manual.clickStart();
    const int automaticTicks = automatic.tickToFinish(1001);
    const int manualTicks = manual.tickToFinish(1001);
    QCOMPARE(manualTicks, automaticTicks);
    QCOMPARE(manual.runLog(), automatic.runLog());
    QCOMPARE(manual.triggers(), automatic.triggers());
}

void TestProductCalibrationRun::uncheckingManualControl()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    // Idle: unchecking leaves Start usable.
    QTest::mouseClick(run.manual(), Qt::LeftButton);
    QTest::mouseClick(run.manual(), Qt::LeftButton);
    QVERIFY(!run.manual()->isChecked());
    QVERIFY(run.start()->isEnabled());

    QTest::mouseClick(run.manual(), Qt::LeftButton);
    run.clickStart();
    for (int i = 0; i < 8; ++i)
        run.tick(1000);
    QVERIFY(run.start()->isEnabled()); // waiting after the rest of row 2
    // Unchecked during the wait: Start goes, and the run goes on at the rest's next end.
    QTest::mouseClick(run.manual(), Qt::LeftButton);
    QVERIFY(!run.start()->isEnabled());
    QCOMPARE(run.start()->styleSheet(), QString());
    run.tick(1000);
    run.tick(1000);
    QCOMPARE(run.runLog().filter("Sampling for Test #").size(), 1);
    run.tick(1000);
    QCOMPARE(run.runLog().filter("Sampling for Test #").last(), QString("Sampling for Test #3"));
    run.tickToFinish(1000);
    QVERIFY(run.start()->isEnabled());
}

void TestProductCalibrationRun::sevenRowProgress()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"20", "30", "2"}, {"-", "-", "2"}, {"20", "30", "2"}, {"-", "-", "2"}, {"20", "30", "2"},
                     {"-", "-", "2"}, {"20", "30", "2"}});
    run.clickStart();
    QCOMPARE(run.progress()->value(), -1); // reset: no value shown
    QList<int> values;
    while (run.tickTimer()->isActive() && values.size() < 100) {
        const bool lastRowDone = run.log().count("[Device0 #8 result]") > 0;
        run.tick(1001);
        if (run.tickTimer()->isActive())
            values << run.progress()->value();
        if (!lastRowDone && run.progress()->value() == 100)
            QVERIFY(run.log().count("[Device0 #8 result]") == 1);
    }
    // Two ticks per row: half way and the end, which already counts the next row.
    QCOMPARE(values, (QList<int>{7, 14, 21, 28, 35, 42, 49, 57, 64, 71, 78, 85, 92, 100}));
    QCOMPARE(fromEnd(run.log(), 3), QString("[Info of device #0]"));
}

void TestProductCalibrationRun::durationThatIsNotANumber()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.window.scheduleModel()->item(0, 2)->setText("abc");
    run.clickStart();
    run.tick(1001);
    // Over at its first tick; the bar shows the whole row done, not a division by zero.
    QCOMPARE(run.progress()->value(), 20);
    QCOMPARE(run.runLog().mid(1, 2), (QStringList{"Sampling for Test #2", ""}));
    QCOMPARE(run.runLog().at(3), QString("[Device0 #2 result]"));
    run.tick(1001);
    QCOMPARE(run.triggers(), (QList<bool>{true, false}));
    QCOMPARE(run.runLog().filter("resting...").first(), QString("#2 resting..."));
}

void TestProductCalibrationRun::longestDuration_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::newRow("the field's largest") << "99999";
    QTest::newRow("far above it") << "1e30";
    QTest::newRow("infinite") << "inf";
}

void TestProductCalibrationRun::longestDuration()
{
    QFETCH(QString, seconds);
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"25", "35", seconds}, {"-", "-", "1"}});
    run.clickStart();
    // A cell edited in the table lasts at most as long as the duration field accepts.
    run.tick(99999000);
    QCOMPARE(run.runLog().filter(" result]"), QStringList{"[Device0 #1 result]"});
    QCOMPARE(run.progress()->value(), 50);
    run.tick(1);
    QCOMPARE(run.runLog().filter(" result]").last(), QString("[Device0 #2 result]"));
    QCOMPARE(run.triggers(), (QList<bool>{true, false}));
}

void TestProductCalibrationRun::rowTurnedIntoRest()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"-", "30", "2"}, {"20", "30", "1"}});
    run.clickStart();
    for (int i = 0; i < 3; ++i)
        run.tick();
    QCOMPARE(run.runLog(), (QStringList{"==== Calibration begin ===="}));
    QVERIFY(run.triggers().isEmpty());
    run.tick();
    QCOMPARE(run.runLog().at(1), QString("Sampling for Test #2"));
}

void TestProductCalibrationRun::twoTestRowsInARow()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"20", "30", "1"}, {"25", "35", "1"}, {"-", "-", "1"}});
    run.clickStart();
    run.tickToFinish();
    const QStringList log = run.runLog();
    QCOMPARE(log.filter("Sampling for Test #"), QStringList{"Sampling for Test #1"});
    QCOMPARE(run.triggers(), (QList<bool>{true, false, false, false}));
    // The second row is sampled with its own references.
    QVERIFY(log.contains("sigma = 1.00, delta = -0.10"));
}

void TestProductCalibrationRun::emptySchedule()
{
    Run run;
    run.setSchedule({});
    run.clickStart();
    QCOMPARE(run.runLog(), (QStringList{"==== Calibration begin ====", "Error on Test case setup"}));
    QVERIFY(run.start()->isEnabled());
    QVERIFY(!run.tickTimer()->isActive());
    run.tick();
    QCOMPARE(run.runLog().size(), 2);
}

void TestProductCalibrationRun::rowsRemovedDuringRun()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.clickStart();
    run.tick();
    const int lines = run.log().size();
    run.setSchedule({});
    for (int i = 0; i < 3; ++i)
        run.tick();
    QCOMPARE(run.log().size(), lines);
    QVERIFY(run.tickTimer()->isActive());
    // The run goes on with what stands at the current step index, then ends past the last row.
    run.setSchedule({{"-", "-", "1"}});
    run.tick();
    QCOMPARE(run.runLog().filter("resting...").last(), QString("#1 resting..."));
    QVERIFY(run.tickTimer()->isActive());
    run.tick();
    QVERIFY(!run.tickTimer()->isActive());
}

void TestProductCalibrationRun::tileSizes_data()
{
    QTest::addColumn<int>("payloadBytes");
    QTest::addColumn<int>("blackBodyPixels"); // -1: three fifths of the frame
    QTest::newRow("160 x 120") << 39680 << -1;
    QTest::newRow("50 x 50, 80-word header") << 5320 << -1;
    // Pixels read from anywhere but their own offset lose one of the regions: a read that starts
    // early loses the last pixel, one that starts late the first.
    QTest::newRow("50 x 50, 80-word header, black body in the last pixel") << 5320 << 1;
    QTest::newRow("50 x 50, 80-word header, ambient in the first pixel") << 5320 << 50 * 50 - 1;
    QTest::newRow("50 x 50, 50-word header") << 5200 << -1;
    QTest::newRow("80 x 62") << 10240 << -1;
}

void TestProductCalibrationRun::tileSizes()
{
    QFETCH(int, payloadBytes);
    QFETCH(int, blackBodyPixels);
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(payloadBytes, 31315, blackBodyPixels));
    // The last frame parsed anywhere had another layout; the tile's own payload decides.
    setFrameGeometry(FrameGeometry());
    run.setSchedule({{"25", "35", "1"}});
    run.clickStart();
    run.tick();
    QCOMPARE(run.runLog().mid(2),
             resultBlock(0, 1, "40.00", "Tm_a = 24.90, Tm_bb = 34.90", "sigma = 1.00, delta = -0.10"));
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(1));
}

void TestProductCalibrationRun::twoKitsOfDifferentSizes()
{
    Run run;
    PanoramicImageLabel *small = run.registerKit(0);
    PanoramicImageLabel *large = run.registerKit(1);
    Run::feed(small, twoRegionPayload(5320, 30315));
    Run::feed(large, twoRegionPayload(39680, 31315));
    run.setSchedule({{"25", "35", "1"}});
    run.clickStart();
    run.tick();
    QStringList expected{"==== Calibration begin ====", "Sampling for Test #1"};
    expected << resultBlock(0, 1, "30.00", "Tm_a = 24.90, Tm_bb = 34.90", "sigma = 1.00, delta = -0.10");
    expected << resultBlock(1, 1, "40.00", "Tm_a = 24.90, Tm_bb = 34.90", "sigma = 1.00, delta = -0.10");
    QCOMPARE(run.runLog(), expected);
}

void TestProductCalibrationRun::tilesWithoutUsableFrame()
{
    Run run;
    PanoramicImageLabel *empty = run.registerKit(0);
    PanoramicImageLabel *odd = run.registerKit(1);
    Q_UNUSED(empty);
    ThermogramProcessorResult result = processed(twoRegionPayload(10240));
    result.rawData.chop(2); // no known layout has this size
    odd->receiveNewTembraEvkState(GETTING_CONTINUOUS);
    odd->receiveNewResult(result);
    run.setSchedule({{"25", "35", "1"}});
    run.clickStart();
    run.tick();
    QCOMPARE(run.runLog().mid(1), (QStringList{"Sampling for Test #1", "No data received on device #0",
                                               "No data received on device #1"}));
    run.tickToFinish();
    QVERIFY(run.window.calibrator(1)->points().empty());
}

void TestProductCalibrationRun::disconnectedKit()
{
    Run run;
    PanoramicImageLabel *tile = run.registerKit(0);
    Run::feed(tile, twoRegionPayload(10240));
    run.setSchedule({{"25", "35", "3"}});
    run.clickStart();
    run.tick();
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(1));
    tile->receiveNewTembraEvkState(DISCONNECTED);
    QVERIFY(!tile->pixmap(Qt::ReturnByValue).isNull()); // the last image stays on show
    run.tick();
    QCOMPARE(run.runLog().last(), QString("No data received on device #0"));
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(1));
}

void TestProductCalibrationRun::finishWithOnePoint()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"25", "35", "0"}});
    run.clickStart();
    run.tickToFinish();
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(1));
    const QStringList log = run.runLog();
    QVERIFY2(log.at(log.size() - 2).contains("nan"), qPrintable(log.at(log.size() - 2)));
    QVERIFY2(log.at(log.size() - 1).contains("nan"), qPrintable(log.at(log.size() - 1)));
}

void TestProductCalibrationRun::secondRunFitsPointsOfBoth()
{
    Run run;
    PanoramicImageLabel *tile = run.registerKit(0);
    run.setSchedule({{"25", "35", "0"}});
    Run::feed(tile, twoRegionPayload(10240, 29315));
    run.clickStart();
    run.tickToFinish();
    Run::feed(tile, twoRegionPayload(10240, 31315));
    run.clickStart();
    run.tickToFinish();
    QCOMPARE(run.window.calibrator(0)->points().size(), size_t(2));
    // The same gain and offset at 20 and 40 degrees: flat lines through both runs' points.
    QCOMPARE(run.runLog().mid(run.runLog().size() - 2),
             (QStringList{"sigma = 0.000000x + 1.000000", "delta = 0.000000x + -0.100006"}));
}

void TestProductCalibrationRun::debugViewsFollowTheRun()
{
    Run run;
    Run::feed(run.registerKit(0), twoRegionPayload(10240));
    run.setSchedule({{"25", "35", "1"}});
    run.clickStart();
    run.tick();
    QWidget *source = topLevel("src");
    QWidget *histogram = topLevel("calcHist Demo");
    QVERIFY(source && histogram);
    QVERIFY(source->isVisible() && histogram->isVisible());
    QCOMPARE(source->size(), QSize(480, 372));
    QCOMPARE(histogram->size(), QSize(800, 500));
    run.tickToFinish();
    QVERIFY(!source->isVisible() && !histogram->isVisible());
}

QTEST_MAIN(TestProductCalibrationRun)
#include "tst_productcalibrationrun.moc"
