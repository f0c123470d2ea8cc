// The program under load: simulated 160 x 120 kits through real kit panels, recording on, for a
// fixed stretch of time. The kits run in a thread of their own, so their frame making is neither
// the GUI thread's work nor in the program's CPU figure. Counters: frames sent, received per
// sent, CPU seconds per second of the program (the kits' thread taken out) and of the kits, and
// the GUI thread's lag seen by a 10 ms probe timer (99th percentile and maximum).
// - BM_FourKits160x120: four kits at 10 frames a second, the denoiser on ("High" filter), with
//   the image library's default threading and with one thread.
// - BM_FourKitsTopRate: four kits at the simulator's top rate, 30 frames a second, denoiser off
//   and on.
// - BM_Kits160x120: as many kits as the first argument at the second's frame rate, denoiser off:
//   how many one program carries at 10 frames a second before the GUI lag grows, and overload.
// - BM_OneKitRate: how fast one kit can send (simulator frame period down to 1 ms) with no
//   frame lost.
// Overload is the caller's: e.g. taskset -c 7 with three busy loops pinned to core 7.
// Also counted: frames and results the program dropped (as its log lines say), and results shown
// per sent (a late result is recorded but not shown).
#include "metatypes.h"
#include "panelfixture.h"
#include "quietlog.h"
#include "recorder.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// The drop lines of the frame and result backlogs, whichever thread logs them; every other line
// is silenced.
std::atomic<long> gDropped{0};

void countDrops(QtMsgType, const QMessageLogContext &, const QString &message)
{
    for (const char *line : {"[SerialProcessor] The processor is behind, frames dropped:",
                             "[ThermogramProcessor] The controller is behind, results dropped:"}) {
        const QLatin1String prefix(line, int(std::strlen(line)));
        if (message.startsWith(prefix))
            gDropped += message.mid(prefix.size()).trimmed().toLong();
    }
}

double seconds(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return seconds(t);
}

// Simulated kits living in one thread of their own; every use goes through that thread.
class KitThread
{
public:
    KitThread()
    {
        mContext.moveToThread(&mThread);
        mThread.start();
    }
    ~KitThread()
    {
        run([this] { mKits.clear(); });
        mThread.quit();
        mThread.wait();
    }

    template <typename Call>
    void run(Call call)
    {
        QMetaObject::invokeMethod(&mContext, call, Qt::BlockingQueuedConnection);
    }

    // A new kit; its "HOST:PORT", empty when it could not start.
    QString add(const char *profile, double fps)
    {
        QString address;
        run([&] {
            auto kit = std::make_unique<SimulatedKit>(QLatin1String(profile));
            if (!kit->ok())
                return;
            kit->sim().setFps(fps);
            address = kit->sim().tcpHostPort();
            mKits.push_back(std::move(kit));
        });
        return address;
    }
    int count() const { return int(mKits.size()); }
    bool isStreaming(int i)
    {
        bool streaming = false;
        run([&] { streaming = mKits[size_t(i)]->sim().isStreaming(); });
        return streaming;
    }
    int framesSent(int i)
    {
        int sent = 0;
        run([&] { sent = mKits[size_t(i)]->sim().framesSent(); });
        return sent;
    }
    void stopStreaming()
    {
        run([&] {
            for (auto &kit : mKits)
                kit->sim().setRegisterValue(0xB1, 0);
        });
    }
    // CPU time of the kits' thread.
    double threadCpuSeconds()
    {
        double t = 0;
        run([&] { t = cpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        return t;
    }

private:
    QThread mThread;
    QObject mContext;
    std::vector<std::unique_ptr<SimulatedKit>> mKits;
};

struct Run
{
    double sent = 0;
    double received = 0;
    double shown = 0;
    double dropped = 0;
    double cpuPerSecond = 0;
    double kitCpuPerSecond = 0;
    double guiCpuPerSecond = 0;
    double lagP99Ms = 0;
    double lagMaxMs = 0;
};

// kits kits of the profile at fps, connected over TCP through panels, for seconds of streaming.
Run runKits(int kits, const char *profile, double fps, bool denoiser, bool recording, double seconds)
{
    KitThread sims;
    std::vector<std::unique_ptr<TembraEvkViewerWidget>> panels;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::vector<int> received(size_t(kits), 0);
    int shown = 0;
    for (int i = 0; i < kits; ++i) {
        const QString address = sims.add(profile, fps);
        panels.push_back(std::make_unique<TembraEvkViewerWidget>());
        dirs.push_back(std::make_unique<QTemporaryDir>());
        TembraEvkViewerWidget &panel = *panels.back();
        if (address.isEmpty() || !connectPanel(panel, address)
            || !waitUntilSettled(panel, [&sims, i] { return sims.isStreaming(i); }))
            return {};
        if (denoiser)
            formChild<QRadioButton>(&panel, "radioButton_FilterHigh")->click();
        panel.recorder()->handleChosenDirectory(dirs.back()->path());
        int *count = &received[size_t(i)];
        QObject::connect(panel.controller(), &TembraEvk::newResultReady, &panel, [count] { ++*count; });
        QObject::connect(panel.controller(), &TembraEvk::newResultToShow, &panel, [&shown] { ++shown; });
    }
    // Let the settings settle, then count from here.
    QTest::qWait(2000);
    for (auto &panel : panels) {
        if (recording)
            formChild<QPushButton>(panel.get(), "pushButton_record")->click();
    }
    std::vector<int> sentBefore, receivedBefore = received;
    const int shownBefore = shown;
    const long droppedBefore = gDropped;
    for (int i = 0; i < kits; ++i)
        sentBefore.push_back(sims.framesSent(i));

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
    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double guiCpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double kitCpuStart = sims.threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    probeClock.start();
    probe.start();
    // A real event loop, as the program runs: QTest::qWait sleeps 10 ms between its rounds.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double guiCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiCpuStart;
    const double kitCpu = sims.threadCpuSeconds() - kitCpuStart;
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - kitCpu;

    // The kits stop sending; frames still on their way are not lost: let them arrive.
    sims.stopStreaming();
    Run run;
    for (int i = 0; i < kits; ++i)
        run.sent += sims.framesSent(i) - sentBefore[size_t(i)];
    QTest::qWait(2000);
    for (int i = 0; i < kits; ++i)
        run.received += received[size_t(i)] - receivedBefore[size_t(i)];
    run.shown = shown - shownBefore;
    // A drop line comes at most once a second, so the last second's drops may be untold: at
    // least this many; sent less received tells the rest.
    run.dropped = double(gDropped - droppedBefore);
    run.cpuPerSecond = cpu / elapsed;
    run.kitCpuPerSecond = kitCpu / elapsed;
    run.guiCpuPerSecond = guiCpu / elapsed;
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
    state.counters["shown_per_sent"] = run.sent > 0 ? run.shown / run.sent : 0;
    state.counters["dropped"] = run.dropped;
    state.counters["cpu_s_per_s"] = run.cpuPerSecond;
    state.counters["kits_cpu_s_per_s"] = run.kitCpuPerSecond;
    state.counters["gui_cpu_s_per_s"] = run.guiCpuPerSecond;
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

// Argument: the denoiser off or on. The image library's default threading.
void BM_FourKitsTopRate(benchmark::State &state)
{
    cv::setNumThreads(-1);
    Run run;
    for (auto _ : state)
        run = runKits(4, "160x120", 30.0, state.range(0) != 0, true, 20.0);
    report(state, run);
}
BENCHMARK(BM_FourKitsTopRate)->ArgName("denoiser")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Arguments: the number of kits and their frame rate. Denoiser off, one image-library thread
// per processor. At 10 frames a second: how many kits one program carries; at 30 with many kits
// on a busy core: overload.
void BM_Kits160x120(benchmark::State &state)
{
    cv::setNumThreads(1);
    Run run;
    for (auto _ : state)
        run = runKits(int(state.range(0)), "160x120", double(state.range(1)), false, true, 10.0);
    report(state, run);
}
BENCHMARK(BM_Kits160x120)
    ->ArgNames({"kits", "fps"})
    ->Args({8, 10})
    ->Args({16, 10})
    ->Args({24, 10})
    ->Args({32, 10})
    ->Args({40, 10})
    ->Args({48, 10})
    ->Args({16, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
    return runBenchmarks(argc, argv, countDrops);
}
