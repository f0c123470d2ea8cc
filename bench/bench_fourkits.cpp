// The program under load: four 160 x 120 simulated kits at 10 frames a second through real kit
// panels, the denoiser on ("High" filter) and recording on, for a fixed stretch of time. Counters:
// frames received / sent, CPU seconds per second of the whole process, and the GUI thread's lag
// seen by a 10 ms probe timer (99th percentile and maximum). Run once with the image library's
// default threading and once with one thread. The second benchmark finds how fast one kit can
// send (simulator frame period down to 1 ms) with no frame lost.
#include "metatypes.h"
#include "panelfixture.h"
#include "quietlog.h"
#include "recorder.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double sent = 0;
    double received = 0;
    double cpuPerSecond = 0;
    double lagP99Ms = 0;
    double lagMaxMs = 0;
};

// kits kits of the profile at fps, connected over TCP through panels, for seconds of streaming.
Run runKits(int kits, const char *profile, double fps, bool denoiser, bool recording, double seconds)
{
    std::vector<std::unique_ptr<SimulatedKit>> sims;
    std::vector<std::unique_ptr<TembraEvkViewerWidget>> panels;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::vector<int> received(size_t(kits), 0);
    for (int i = 0; i < kits; ++i) {
        sims.push_back(std::make_unique<SimulatedKit>(QLatin1String(profile)));
        sims.back()->sim().setFps(fps);
        panels.push_back(std::make_unique<TembraEvkViewerWidget>());
        dirs.push_back(std::make_unique<QTemporaryDir>());
        TembraEvkViewerWidget &panel = *panels.back();
        if (!connectPanel(panel, *sims.back(), Link::TCP) || !waitUntilSettled(panel, *sims.back()))
            return {};
        if (denoiser)
            formChild<QRadioButton>(&panel, "radioButton_FilterHigh")->click();
        panel.recorder()->handleChosenDirectory(dirs.back()->path());
        int *count = &received[size_t(i)];
        QObject::connect(panel.controller(), &TembraEvk::newResultReady, &panel, [count] { ++*count; });
    }
    // Let the settings settle, then count from here.
    QTest::qWait(2000);
    for (auto &panel : panels) {
        if (recording)
            formChild<QPushButton>(panel.get(), "pushButton_record")->click();
    }
    std::vector<int> sentBefore, receivedBefore = received;
    for (auto &sim : sims)
        sentBefore.push_back(sim->sim().framesSent());

    std::vector<double> lags;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        lags.push_back(std::max(0.0, double(now - last) / 1e6 - 10.0));
        last = now;
    });
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    probeClock.start();
    probe.start();
    QTest::qWait(int(seconds * 1000));
    probe.stop();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;

    // The kits stop sending; frames still on their way are not lost: let them arrive.
    for (auto &sim : sims)
        sim->sim().setRegisterValue(0xB1, 0);
    Run run;
    for (int i = 0; i < kits; ++i)
        run.sent += sims[size_t(i)]->sim().framesSent() - sentBefore[size_t(i)];
    QTest::qWait(2000);
    for (int i = 0; i < kits; ++i)
        run.received += received[size_t(i)] - receivedBefore[size_t(i)];
    run.cpuPerSecond = cpu / elapsed;
    std::sort(lags.begin(), lags.end());
    if (!lags.empty()) {
        run.lagP99Ms = lags[std::min(lags.size() - 1, size_t(double(lags.size()) * 0.99))];
        run.lagMaxMs = lags.back();
    }
    for (auto &panel : panels) {
        if (recording)
            formChild<QPushButton>(panel.get(), "pushButton_record")->click();
    }
    panels.clear();
    return run;
}

void report(benchmark::State &state, const Run &run)
{
    state.counters["sent"] = run.sent;
    state.counters["received_per_sent"] = run.sent > 0 ? run.received / run.sent : 0;
    state.counters["cpu_s_per_s"] = run.cpuPerSecond;
    state.counters["gui_lag_p99_ms"] = run.lagP99Ms;
    state.counters["gui_lag_max_ms"] = run.lagMaxMs;
}

// Argument: the image library's thread count, 0 for its default.
void BM_FourKits160x120(benchmark::State &state)
{
    const int threads = int(state.range(0));
    cv::setNumThreads(threads == 0 ? -1 : threads);
    Run run;
    for (auto _ : state)
        run = runKits(4, "160x120", 10.0, true, true, 20.0);
    report(state, run);
}
BENCHMARK(BM_FourKits160x120)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Argument: the simulator's frame rate. One kit, denoiser off, recording on.
void BM_OneKitRate(benchmark::State &state)
{
    cv::setNumThreads(1);
    Run run;
    for (auto _ : state)
        run = runKits(1, "160x120", double(state.range(0)), false, true, 10.0);
    report(state, run);
}
BENCHMARK(BM_OneKitRate)->Arg(30)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    silenceLog();
    QApplication app(argc, argv);
    registerTembraMetaTypes();
    PrivateSettings settings;
    return runBenchmarks(argc, argv);
}
