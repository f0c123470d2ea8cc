// The whole program with four simulated kits, used as a lab engineer uses it: panels added through
// the Actions menu, connected through their own controls, streaming into the merged view,
// recording, a short calibration run, a kit that dies, and closing the window.

#include "evksimfixture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "mergedimagewidget.h"
#include "metatypes.h"
#include "panelfixture.h"
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"
#include "recorder.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <opencv2/core.hpp>

#include <cmath>
#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

constexpr int kKits = 4;
// Slow enough that a machine with every core busy keeps up with four kits, so a lost frame
// means a fault and not a full queue.
constexpr double kKitFps = 10.0;

struct KitProfile
{
    const char *name; // the simulator's profile
    Link link;
    int width;
    int height;
    int payloadSize;
};

// Panel i of the row drives kit i; the 50x50 kit is the one that dies.
const KitProfile kProfiles[kKits] = {
    {"80x62", Link::TCP, 80, 62, 10240},
    {"160x120", Link::TCP, 160, 120, 39680},
    {"50x50", Link::TCP, 50, 50, 5200},
    {"80x62-plain", Link::PTY, 80, 62, 10240},
};
constexpr int kDyingKit = 2;

// What one panel has received from its controller, seen right after the panel itself handled it.
struct Received
{
    int results = 0;
    QList<long> countersWhileRecording; // header word 0 of each result while recording
    float frameCounter = -1; // header word 0 of the last result
    float sensorWord = -1;   // header word 2 of the last result
};

// The process's threads that run a QThread: Qt names each after its object, "QThread" when the
// object has no name, as none of the program's do. Qt's own process-wide service threads have
// names of their own and live until the process ends.
QSet<QString> qThreads()
{
    QSet<QString> ids;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QThread")
            ids << id;
    }
    return ids;
}

template <typename T>
T *topLevel()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

QAction *menuEntry(const MainWindow &window, const char *menu, const QString &text)
{
    const QList<QAction *> actions = windowMenu(window, QLatin1String(menu))->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList recordFiles(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

} // namespace

class TestFourKits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void allFourStreamIntoTheMergedView();
    void recordingKeepsEveryFrame();
    void calibrationRunOverFourKits();
    void aKilledKitLeavesTheOthersStreaming();
    void closingStopsEveryKitAndThread();

private:
    QList<TembraEvkViewerWidget *> panels() const { return rowPanels(*mWindow); }
    bool waitForNewResults(int count, const QList<int> &which);

    std::unique_ptr<PrivateSettings> mSettings;
    std::unique_ptr<SimulatedKit> mKits[kKits];
    std::unique_ptr<MainWindow> mWindow;
    // Row order at connection time; panels move later.
    QPointer<TembraEvkViewerWidget> mPanels[kKits];
    Received mReceived[kKits];
    QTemporaryDir mRecordDirs[kKits];
    QSet<QString> mThreadsBefore;
};

void TestFourKits::initTestCase()
{
    registerTembraMetaTypes();
    mSettings = std::make_unique<PrivateSettings>();
    for (int i = 0; i < kKits; ++i) {
        mKits[i] = std::make_unique<SimulatedKit>(QLatin1String(kProfiles[i].name));
        QVERIFY2(mKits[i]->ok(), qPrintable(mKits[i]->error()));
        mKits[i]->sim().setFps(kKitFps);
    }
    // As the program sets it at start-up. With a worker pool the image library's workers would
    // start from a processor thread, carry its name and live until the process ends.
    cv::setNumThreads(1);
    mThreadsBefore = qThreads();

    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QAction *addToRight = windowAction(*mWindow, QStringLiteral("action_AddToRight"));
    QVERIFY(addToRight);
    QVERIFY(windowMenu(*mWindow, QStringLiteral("menu_AddNewViewer"))->actions().contains(addToRight));
    for (int i = 1; i < kKits; ++i)
        addToRight->trigger();
    QCOMPARE(panels().size(), kKits);

    for (int i = 0; i < kKits; ++i) {
        TembraEvkViewerWidget *panel = panels().at(i);
        mPanels[i] = panel;
        QVERIFY2(connectPanel(*panel, *mKits[i], kProfiles[i].link), kProfiles[i].name);
        // Connected after the panel's own handling, so a count taken here sees what it did.
        Received *received = &mReceived[i];
        connect(panel->controller(), &TembraEvk::newResultReady, this, [received, panel](const ThermogramProcessorResult &r) {
            ++received->results;
            if (panel->recorder()->isRecording())
                received->countersWhileRecording << (r.thermogram.header.empty() ? -1L : long(r.thermogram.header[0]));
            if (r.thermogram.header.size() > 2) {
                received->frameCounter = r.thermogram.header[0];
                received->sensorWord = r.thermogram.header[2];
            }
        });
        panel->recorder()->handleChosenDirectory(mRecordDirs[i].path()); // the directory chooser's answer
    }
    for (int i = 0; i < kKits; ++i)
        QVERIFY2(waitUntilSettled(*mPanels[i], *mKits[i]), kProfiles[i].name);
    // Each panel's LAN scanners and its controller's transport, parser and processor threads.
    QVERIFY((qThreads() - mThreadsBefore).size() >= kKits * (15 + 3));
}

void TestFourKits::cleanupTestCase()
{
    mWindow.reset();
    for (auto &kit : mKits)
        kit.reset();
}

// Waits until every listed panel has count more results than now.
bool TestFourKits::waitForNewResults(int count, const QList<int> &which)
{
    int target[kKits] = {};
    for (int i : which)
        target[i] = mReceived[i].results + count;
    return QTest::qWaitFor(
        [&] {
            for (int i : which) {
                if (mReceived[i].results < target[i])
                    return false;
            }
            return true;
        },
        60000);
}

void TestFourKits::allFourStreamIntoTheMergedView()
{
    QVERIFY(waitForNewResults(5, {0, 1, 2, 3}));
    for (int i = 0; i < kKits; ++i) {
        QVERIFY(mKits[i]->sim().isStreaming());
        QVERIFY(mPanels[i]->isConnected());
    }
    // Every connected kit has its entry in the per-kit menus, in row order.
    QStringList names;
    for (TembraEvkViewerWidget *panel : panels())
        names << panel->getPortName();
    QCOMPARE(menuTexts(windowMenu(*mWindow, QStringLiteral("menuRotate_Display"))), names);

    windowAction(*mWindow, QStringLiteral("action_ShowMerged"))->trigger();
    auto *merged = topLevel<MergedImageWidget>();
    QVERIFY(merged);
    QVERIFY(merged->isVisible());
    QList<PanoramicImageLabel *> tiles = merged->imageLabels();
    QCOMPARE(tiles.size(), kKits);
    const auto allTilesShowFrames = [&] {
        for (PanoramicImageLabel *tile : tiles) {
            if (tile->getRawData().isEmpty() || tile->getImage().isNull())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allTilesShowFrames(), 30000);
    // in panel order: each tile shows its own kit's frames
    for (int i = 0; i < kKits; ++i) {
        QCOMPARE(tiles.at(i)->getRawData().size(), kProfiles[i].payloadSize);
        QCOMPARE(int(tiles.at(i)->getThermogram().width), kProfiles[i].width);
        QCOMPARE(int(tiles.at(i)->getThermogram().height), kProfiles[i].height);
    }
    for (PanoramicImageLabel *tile : tiles)
        QCOMPARE(tile->getState(), GETTING_CONTINUOUS);

    // Mark each panel by turning its display i quarter turns through its "Rotate Display" entry;
    // each tile follows its own panel, so the tiles' turns give their order.
    for (int i = 0; i < kKits; ++i) {
        for (int turn = 0; turn < i; ++turn) {
            QAction *entry = menuEntry(*mWindow, "menuRotate_Display", mPanels[i]->getPortName());
            QVERIFY(entry);
            entry->trigger();
        }
    }
    const auto turns = [&] {
        QList<int> list;
        for (PanoramicImageLabel *tile : merged->imageLabels())
            list << int(tile->getRotation());
        return list;
    };
    QCOMPARE(turns(), (QList<int>{0, 1, 2, 3}));

    // Moving the second panel right swaps it with the third, in the row and in the merged view.
    QVERIFY(clickPanelButton(mPanels[1], QStringLiteral("toolButton_MoveWidgetRight")));
    QCOMPARE(panels(), (QList<TembraEvkViewerWidget *>{mPanels[0], mPanels[2], mPanels[1], mPanels[3]}));
    QCOMPARE(turns(), (QList<int>{0, 2, 1, 3}));
    QVERIFY(clickPanelButton(mPanels[1], QStringLiteral("toolButton_MoveWidgetLeft")));
    QCOMPARE(panels(), (QList<TembraEvkViewerWidget *>{mPanels[0], mPanels[1], mPanels[2], mPanels[3]}));
    QCOMPARE(turns(), (QList<int>{0, 1, 2, 3}));
    // The first panel's left and the last panel's right stay shut.
    QCOMPARE(widgetButtons(mPanels[0]), QStringLiteral("011"));
    QCOMPARE(widgetButtons(mPanels[3]), QStringLiteral("110"));

    // Back upright, so the record lines below have the sensor's own width.
    for (int i = 1; i < kKits; ++i) {
        for (int turn = i; turn < 4; ++turn)
            menuEntry(*mWindow, "menuRotate_Display", mPanels[i]->getPortName())->trigger();
    }
    QCOMPARE(turns(), (QList<int>{0, 0, 0, 0}));
    // The tiles go on showing new frames after all that.
    const QByteArray before = tiles.at(1)->getRawData();
    QTRY_VERIFY_WITH_TIMEOUT(tiles.at(1)->getRawData() != before, 30000);
}

void TestFourKits::recordingKeepsEveryFrame()
{
    for (int i = 0; i < kKits; ++i) {
        mReceived[i].countersWhileRecording.clear();
        QVERIFY(recordFiles(mRecordDirs[i].path()).isEmpty());
        QTest::mouseClick(formChild<QPushButton>(mPanels[i], "pushButton_record"), Qt::LeftButton);
        QVERIFY(mPanels[i]->recorder()->isRecording());
    }
    // A few seconds of frames on every kit.
    QVERIFY(waitForNewResults(int(3 * kKitFps), {0, 1, 2, 3}));
    for (int i = 0; i < kKits; ++i) {
        QTest::mouseClick(formChild<QPushButton>(mPanels[i], "pushButton_record"), Qt::LeftButton);
        QVERIFY(!mPanels[i]->recorder()->isRecording());
    }

    for (int i = 0; i < kKits; ++i) {
        const KitProfile &kit = kProfiles[i];
        const QStringList files = recordFiles(mRecordDirs[i].path());
        QCOMPARE(files.size(), 1);
        QFile file(QDir(mRecordDirs[i].path()).filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.last(), QByteArray()); // every line ends
        const int lineCount = lines.size() - 1;
        QVERIFY2(lineCount >= 3 * kKitFps, kit.name);
        QCOMPARE(lineCount, int(mReceived[i].countersWhileRecording.size()));
        // 8 leading fields, one header word per column (the switch is on until an ini says
        // otherwise), the pixels; field 2 is the kit's frame counter. A line for every result the
        // panel got, in its order. Which frames those are follows the machine's load: the kit,
        // the parser and the controller each drop what their bounds do not hold.
        const int fields = 8 + kit.width + kit.width * kit.height;
        QList<long> counters;
        for (int l = 0; l < lineCount; ++l) {
            const QList<QByteArray> values = lines.at(l).split(',');
            QVERIFY2(values.size() == fields, qPrintable(QStringLiteral("%1 line %2: %3 fields")
                                                             .arg(QLatin1String(kit.name)).arg(l).arg(values.size())));
            bool ok = false;
            counters << values.at(1).toLong(&ok);
            QVERIFY(ok);
        }
        QVERIFY2(counters == mReceived[i].countersWhileRecording, kit.name);
    }
}

void TestFourKits::calibrationRunOverFourKits()
{
    windowAction(*mWindow, QStringLiteral("action_ProductCalibration"))->trigger();
    auto *calibration = topLevel<ProductCalibrationWidget>();
    QVERIFY(calibration);
    QVERIFY(calibration->isVisible());
    for (int slot = 0; slot < kKits; ++slot)
        QVERIFY(calibration->calibrator(slot));

    QStandardItemModel *model = calibration->scheduleModel();
    model->removeRows(0, model->rowCount());
    calibration->addTestStep(22.0f, 50.0f, 2);
    calibration->addTestStep(22.0f, 50.0f, 2);
    QSignalSpy triggered(calibration, &ProductCalibrationWidget::calibration_triggered);
    qint64 now = 0;
    calibration->setStepTimeSource([&now] { return now; });
    QTest::mouseClick(calibration->findChild<QPushButton *>(QStringLiteral("button_start")), Qt::LeftButton);
    auto *timer = calibration->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(timer && timer->isActive());
    timer->stop();

    // The window's one-second tick, by hand: before each, every kit has sent a frame of another
    // sensor temperature, so each tick has a fresh frame from each kit and the points of one kit
    // do not all share one sensor temperature.
    float lastSensor[kKits];
    for (int i = 0; i < kKits; ++i)
        lastSensor[i] = mReceived[i].sensorWord;
    int ticks = 0;
    for (; ticks < 20 && (triggered.isEmpty() || triggered.last().at(0).toBool()); ++ticks) {
        for (int i = 0; i < kKits; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(mReceived[i].sensorWord != lastSensor[i], 60000);
            lastSensor[i] = mReceived[i].sensorWord;
        }
        now += 1000;
        calibration->getFrameFromThermogram();
        // Every panel records while the run samples.
        if (ticks == 0) {
            QCOMPARE(triggered.count(), 1);
            for (int i = 0; i < kKits; ++i)
                QVERIFY(mPanels[i]->recorder()->isRecording());
        }
    }
    QVERIFY(!triggered.last().at(0).toBool());
    for (int tick = 0; tick < 3; ++tick) {
        now += 1000;
        calibration->getFrameFromThermogram();
    }
    for (int i = 0; i < kKits; ++i)
        QVERIFY(!mPanels[i]->recorder()->isRecording());

    const QStringList log = calibration->findChild<QTextBrowser *>(QStringLiteral("log_view"))->toPlainText().split('\n');
    QVERIFY(log.contains(QStringLiteral("==== Calibration finish ====")));
    const auto resultLines = [&log](int slot) {
        return log.filter(QRegularExpression(QStringLiteral("^\\[Device%1 #\\d+ result\\]$").arg(slot))).size();
    };
    const int samplingTicks = resultLines(0);
    QVERIFY2(samplingTicks >= 4, qPrintable(QString::number(samplingTicks)));
    for (int slot = 0; slot < kKits; ++slot) {
        QVERIFY(!log.contains(QStringLiteral("No data received on device #%1").arg(slot)));
        // a point per kit per sampling tick
        QCOMPARE(resultLines(slot), samplingTicks);
        const CalibrationHelper *helper = calibration->calibrator(slot);
        QCOMPARE(int(helper->points().size()), samplingTicks);
        QVERIFY2(std::isfinite(helper->gainSlope()) && std::isfinite(helper->gainIntercept())
                     && std::isfinite(helper->offsetSlope()) && std::isfinite(helper->offsetIntercept()),
                 qPrintable(QStringLiteral("kit %1:\n").arg(slot) + log.join(QLatin1Char('\n'))));
        const int info = log.indexOf(QStringLiteral("[Info of device #%1]").arg(slot));
        QVERIFY(info > 0 && info + 2 < log.size());
        QVERIFY2(!log.at(info + 1).contains(QLatin1String("nan")) && !log.at(info + 2).contains(QLatin1String("nan")),
                 qPrintable(log.at(info + 1) + " / " + log.at(info + 2)));
    }
}

void TestFourKits::aKilledKitLeavesTheOthersStreaming()
{
    TembraEvkViewerWidget *dying = mPanels[kDyingKit];
    const QString address = dying->getPortName();
    QVERIFY(!address.isEmpty());
    QSignalSpy announcements(dying, &TembraEvkViewerWidget::evkConnectionStateChanged);
    mKits[kDyingKit].reset();

    QTRY_VERIFY_WITH_TIMEOUT(!dying->isConnected(), 30000);
    QCOMPARE(formChild<QPushButton>(dying, "pushButton_Connect")->text(), QStringLiteral("Connect"));
    QVERIFY(!formChild<QPushButton>(dying, "pushButton_record")->isEnabled());
    QVERIFY(!announcements.isEmpty());
    QCOMPARE(announcements.last().at(1).toBool(), false);
    const QString info = formChild<QLabel>(dying, "label_ImageInfo")->text();
    QVERIFY2(info.contains(address), qPrintable(info));
    // The dead kit leaves the per-kit menus; the others stay.
    QVERIFY(!menuTexts(windowMenu(*mWindow, QStringLiteral("menuRotate_Display"))).contains(address));

    QVERIFY(waitForNewResults(int(2 * kKitFps), {0, 1, 3}));
    for (int i : {0, 1, 3}) {
        QVERIFY(mPanels[i]->isConnected());
        QVERIFY(mKits[i]->sim().isStreaming());
    }
}

void TestFourKits::closingStopsEveryKitAndThread()
{
    int stopsBefore[kKits] = {};
    for (int i : {0, 1, 3})
        stopsBefore[i] = mKits[i]->writesTo("B100").size();

    QVERIFY(mWindow->close());
    QVERIFY(!topLevel<MergedImageWidget>()->isVisible());
    QVERIFY(!topLevel<ProductCalibrationWidget>()->isVisible());
    // As the program ends: the window goes, and the panels with it.
    mWindow.reset();
    for (int i = 0; i < kKits; ++i)
        QVERIFY(mPanels[i].isNull());

    for (int i : {0, 1, 3}) {
        QTRY_VERIFY_WITH_TIMEOUT(mKits[i]->writesTo("B100").size() > stopsBefore[i], 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!mKits[i]->sim().isStreaming(), 30000);
    }
    // Every thread the window, its panels, their controllers and LAN scanners started has ended.
    QTRY_VERIFY2_WITH_TIMEOUT((qThreads() - mThreadsBefore).isEmpty(),
                              qPrintable(QString::number((qThreads() - mThreadsBefore).size())), 30000);
}

QTEST_MAIN(TestFourKits)
#include "tst_fourkits.moc"
