// The GUI thread's work for one 160 x 120 result of a real kit, through the main window's kit
// panel as the program runs it: the controller's handling of the result with everything
// connected to it, recording on ("all"), and its parts one by one: the panel's own slot with recording off, the
// record line, the display (picture, overlays, texts), the two tiles (merged view and
// calibration view), and what is left for the event loop (layouts, painting); "all" includes
// that. Upright and quarter-turned with the mirror. Run it on one core:
//   taskset -c N bench_guithread
#include "evksimfixture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "metatypes.h"
#include "panelfixture.h"
#include "panoramicimagelabel.h"
#include "quietlog.h"
#include "recorder.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// A main window whose first panel streams from a simulated 160 x 120 kit until a second of
// results is kept; then the kit stops and the results are handed to the GUI thread's receivers
// again and again, in turn.
class Rig
{
public:
    Rig()
        : mKit(QStringLiteral("160x120"))
    {
        mWindow.resize(1100, 1000);
        mWindow.show();
        mPanel = rowPanels(mWindow).value(0);
        if (!mKit.ok() || !mPanel || !connectPanel(*mPanel, mKit, Link::TCP) || !waitUntilSettled(*mPanel, mKit))
            return;
        mDisplay = mPanel->findChild<ThermogramViewerWidget *>(QStringLiteral("widget_thermogramviewer"));
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *tile = qobject_cast<PanoramicImageLabel *>(widget);
            if (tile && (tile->objectName() == QLatin1String("label_Default")
                         || tile->objectName() == QLatin1String("label_Image_1")))
                mTiles.push_back(tile);
        }
        mPanel->recorder()->handleChosenDirectory(mRecordDir.path());
        // The kit's size announcement sets a multiplier of its own; a resize picks it from the
        // display's size again: 6, a 960 x 720 picture. A result after that is the one to keep.
        mWindow.resize(1100, 1700);
        QTest::qWait(1000);
        QObject::connect(mPanel->controller(), &TembraEvk::newResultReady, mPanel,
                         [this](const ThermogramProcessorResult &r) { mResults.push_back(r); });
        if (!QTest::qWaitFor([this] { return mResults.size() >= kResults; }, 30000))
            return;
        QObject::disconnect(mPanel->controller(), &TembraEvk::newResultReady, mPanel, nullptr);
        mKit.sim().setRegisterValue(0xB1, 0);
        QTest::qWait(500); // what was still on its way
    }

    bool ok() const { return mResults.size() >= kResults && mDisplay && mTiles.size() == 2 && !result().image.isNull(); }
    // One after the other, as the kit sent them: the texts and the automatic range change as they would.
    const ThermogramProcessorResult &result() const { return mResults.front(); }
    const ThermogramProcessorResult &nextResult() { return mResults[mNext++ % mResults.size()]; }
    TembraEvkViewerWidget &panel() { return *mPanel; }
    ThermogramViewerWidget &display() { return *mDisplay; }
    const std::vector<PanoramicImageLabel *> &tiles() const { return mTiles; }

    void setRecording(bool on)
    {
        if (mPanel->recorder()->isRecording() != on)
            formChild<QPushButton>(mPanel, "pushButton_record")->click();
    }
    // Upright, or a quarter turn with the mirror, as the user turns it: four turns go round. The
    // results kept are upright ones: turned, their 720 x 960 picture is more than the display has
    // room for, so the layout cuts the picture label and the texts under it, and every result
    // sizes the label to its picture again and the layout back.
    void setTurned(bool turned)
    {
        if (mTurned == turned)
            return;
        for (int i = 0; i < (turned ? 1 : 3); ++i)
            mPanel->rotateImage();
        mPanel->flipImage();
        mTurned = turned;
    }
    // The record file grows by a line of 19,200 numbers per call: emptied now and then.
    void emptyRecordFiles()
    {
        const QDir dir(mRecordDir.path());
        for (const QString &name : dir.entryList(QDir::Files))
            QFile(dir.filePath(name)).resize(0);
    }

private:
    PrivateSettings mSettings;
    SimulatedKit mKit;
    QTemporaryDir mRecordDir;
    MainWindow mWindow;
    TembraEvkViewerWidget *mPanel = nullptr;
    ThermogramViewerWidget *mDisplay = nullptr;
    std::vector<PanoramicImageLabel *> mTiles;
    static constexpr size_t kResults = 30;
    std::vector<ThermogramProcessorResult> mResults;
    size_t mNext = 0;
    bool mTurned = false;
};

std::unique_ptr<Rig> gRig;

Rig *rigFor(benchmark::State &state, bool recording)
{
    if (!gRig)
        gRig = std::make_unique<Rig>();
    if (!gRig->ok()) {
        state.SkipWithError("no result from the simulated kit");
        return nullptr;
    }
    gRig->setTurned(state.range(0) != 0);
    gRig->setRecording(recording);
    state.SetLabel(QStringLiteral("%1x%2 picture")
                       .arg(gRig->result().image.width())
                       .arg(gRig->result().image.height())
                       .toStdString());
    return gRig.get();
}

// One call per iteration, with the next result; with recording on, the record file is emptied
// out of the timing.
template <typename Call>
void measure(benchmark::State &state, bool recording, Call call)
{
    Rig *rig = rigFor(state, recording);
    if (!rig)
        return;
    int sinceEmptied = 0;
    for (auto _ : state) {
        call(*rig, rig->nextResult());
        if (recording && ++sinceEmptied == 256) {
            state.PauseTiming();
            rig->emptyRecordFiles();
            sinceEmptied = 0;
            state.ResumeTiming();
        }
    }
    rig->emptyRecordFiles();
}

using Result = const ThermogramProcessorResult &;

// The controller's own handling of a result from its processor, and everything that follows.
void deliver(Rig &rig, Result result)
{
    QMetaObject::invokeMethod(rig.panel().controller(), "_receiveProcessorResult", Qt::DirectConnection,
                              Q_ARG(libtembraqt5::ThermogramProcessorResult, result));
}

void BM_ResultAll(benchmark::State &state)
{
    measure(state, true, [](Rig &rig, Result result) {
        deliver(rig, result);
        QCoreApplication::sendPostedEvents();
    });
}

void BM_ResultPanelSlot(benchmark::State &state)
{
    measure(state, false, [](Rig &rig, Result result) { rig.panel().receiveNewResult(result); });
}

void BM_ResultRecordLine(benchmark::State &state)
{
    measure(state, true, [](Rig &rig, Result result) {
        const ThermogramViewerWidget &display = rig.display();
        rig.panel().recorder()->recordFrame(QStringLiteral("TCP127.0.0.1.1"), result.getThermogram(), false,
                                            display.mTargetPixelX, display.mTargetPixelY, display.mTargetTemperature);
    });
}

void BM_ResultDisplay(benchmark::State &state)
{
    measure(state, false, [](Rig &rig, Result result) { rig.display().receiveNewResult(result); });
}

void BM_ResultTiles(benchmark::State &state)
{
    measure(state, false, [](Rig &rig, Result result) {
        for (PanoramicImageLabel *tile : rig.tiles())
            tile->receiveNewResult(result);
    });
}

// What the result leaves for the event loop: layouts of the changed texts, painting of the
// changed widgets into the window.
void BM_ResultRepaint(benchmark::State &state)
{
    measure(state, false, [&state](Rig &rig, Result result) {
        state.PauseTiming();
        deliver(rig, result);
        state.ResumeTiming();
        QCoreApplication::sendPostedEvents();
    });
}

} // namespace

BENCHMARK(BM_ResultAll)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultPanelSlot)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultRecordLine)->ArgName("turned")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultDisplay)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultTiles)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultRepaint)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    silenceLog();
    QApplication app(argc, argv);
    registerTembraMetaTypes();
    // The GUI thread's own work: the image library's helpers would spread it over cores.
    cv::setNumThreads(1);
    const int status = runBenchmarks(argc, argv);
    gRig.reset();
    return status;
}
