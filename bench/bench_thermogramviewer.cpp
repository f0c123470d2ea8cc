// The GUI thread's work for one result in the thermogram display (widget and label, picture
// composed once with all its overlays, target texts rebuilt)
// against a bare QPixmap::fromImage and a QPainter draw of the same picture. 160 x 120 at
// multiplier 5, in every rotation with and without the mirror, and quarter-turned with the
// mirror in test mode (target outline and its texts).
#include "metatypes.h"
#include "tembraenums.h"
#include "thermogramprocessor.h"
#include "thermogramrotation.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include "quietlog.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <optional>

using namespace libtembraqt5;

namespace {

ThermogramProcessorResult resultOf160x120(bool testMode)
{
    Thermogram<ushort> frame;
    frame.width = 160;
    frame.height = 120;
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 160; ++c)
            frame.data.push_back(ushort((c - 100) * (c - 100) + (r - 50) * (r - 50) < 100 ? 3300 : 2900 + c + r));
    frame.header = std::vector<ushort>(160, 0);
    frame.header[1] = 33000;
    frame.header[2] = 30315;

    ThermogramProcessorConfig config;
    config.windowMultiplier = 5;
    config.dnnDenoise = false;
    config.testMode = testMode;
    ThermogramProcessor processor(config);
    processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    std::optional<ThermogramProcessorResult> result;
    QObject::connect(&processor, &ThermogramProcessor::resultReady, &processor,
                     [&result](const ThermogramProcessorResult &r) { result = r; }, Qt::DirectConnection);
    processor.processNewThermogram(QByteArray(), frame);
    return result.value_or(ThermogramProcessorResult());
}

void BM_DisplayResult(benchmark::State &state)
{
    const auto rotation = ThermogramRotation(state.range(0));
    const bool mirror = state.range(1) != 0;
    const bool testMode = state.range(2) != 0;
    const ThermogramProcessorResult result = resultOf160x120(testMode);
    if (result.image.isNull()) {
        state.SkipWithError("no result");
        return;
    }
    ThermogramViewerWidget widget;
    widget.resize(900, 1000);
    widget.receiveNewTembraEvkState(CONNECTED_IDLE);
    widget.imageLabel()->receiveNewOrientation(rotation);
    widget.imageLabel()->receiveFlip(mirror);
    widget.receiveNewResult(result);
    widget.imageLabel()->setTarget(123, 234);
    for (auto _ : state) {
        widget.receiveNewResult(result);
        benchmark::DoNotOptimize(widget.mTargetTemperature);
    }
    state.SetLabel(QStringLiteral("%1x%2 picture").arg(result.image.width()).arg(result.image.height()).toStdString());
}

// The least any display of the picture costs: one pixmap and a painter on it.
void BM_BarePixmapDraw(benchmark::State &state)
{
    const ThermogramProcessorResult result = resultOf160x120(false);
    for (auto _ : state) {
        QPixmap pixmap = QPixmap::fromImage(result.image);
        QPainter painter(&pixmap);
        painter.setPen(ThermogramViewerLabel::overlayPen());
        painter.drawLine(123, 242, 123, 226);
        painter.drawLine(131, 234, 115, 234);
        painter.end();
        benchmark::DoNotOptimize(pixmap);
    }
}

} // namespace

BENCHMARK(BM_DisplayResult)
    ->ArgNames({"rotation", "mirror", "testMode"})
    ->ArgsProduct({{ROTATION_0, ROTATION_90, ROTATION_180, ROTATION_270}, {0, 1}, {0}})
    ->Args({ROTATION_90, 1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePixmapDraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One core, as the goal is stated for one.
    cv::setNumThreads(1);
    QApplication app(argc, argv);
    registerTembraMetaTypes();
    return runBenchmarks(argc, argv);
}
