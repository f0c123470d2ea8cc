// The measuring steps on their own (the library calls they rely on are measured beside the pipeline).
#include "framemeasurements.h"
#include "lifedetector.h"
#include "quietlog.h"
#include "targetdetector.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QtGlobal>

using namespace libtembraqt5;

namespace {
// A scene in degrees Celsius: a cool gradient with sensor noise, a warm disc and a person-sized blob.
cv::Mat scene(int cols, int rows)
{
    // A single-channel float frame of rows by cols, filled pixel by pixel below with a
    // left-to-right rise of 2 degrees over the width on a 20 degree base.
    cv::Mat frame(rows, cols, CV_32F);
    // A fixed seed gives every run the same noise, with a standard deviation of 0.1 degrees, so
    // timings compare like with like.
    cv::RNG rng(7);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            frame.at<float>(y, x) = 20.0f + 2.0f * x / cols + static_cast<float>(rng.gaussian(0.1));
    // The hot disc at 60 degrees, centred a third of the way across with radius rows / 8: for 160
    // x 120, centre (53, 60) and radius 15.
    cv::circle(frame, {cols / 3, rows / 2}, rows / 8, cv::Scalar(60.0), cv::FILLED);
    // The blob at 33 degrees, two thirds across, half-axes cols / 12 by rows / 4: for 160 x 120,
    // 13 by 30 pixels.
    cv::ellipse(frame, {2 * cols / 3, rows / 2}, {cols / 12, rows / 4}, 0, 0, 360, cv::Scalar(33.0), cv::FILLED);
    return frame;
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Args({80, 62})->Args({160, 120})->Args({50, 50});
}

// Constructed during static initialisation, before main, so every benchmark in this file times one
// thread's work.
struct SingleThread
{
    SingleThread() { cv::setNumThreads(1); }
};
const SingleThread gSingleThread;

void BM_Statistics(benchmark::State &state)
{
    const cv::Mat frame = scene(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameMeasurements::statistics(frame));
}
BENCHMARK(BM_Statistics)->Apply(sizes);

void BM_DeadPixels(benchmark::State &state)
{
    // Deci-Kelvin frame without dead pixels: the search itself, not the log.
    cv::Mat frame = scene(int(state.range(0)), int(state.range(1))) * 0.0 + 3000.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameMeasurements::findDeadPixels(frame, 100.0));
}
BENCHMARK(BM_DeadPixels)->Apply(sizes);

void BM_LifeDetection(benchmark::State &state)
{
    const cv::Mat frame = scene(int(state.range(0)), int(state.range(1)));
    LifeDetectionConfig config;
    config.isEnabled = true;
    config.isCheckCircularity = true;
    LifeDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(frame, config, TemperatureUnit::DEGREE_C));
}
BENCHMARK(BM_LifeDetection)->Apply(sizes);

void BM_TargetDetection(benchmark::State &state)
{
    const cv::Mat frame = scene(int(state.range(0)), int(state.range(1)));
    // The whole frame's mean, computed once outside the loop and passed to the detector.
    const double mean = cv::mean(frame)[0];
    ThermogramProcessorConfig settings;
    settings.testMode = true;
    settings.windowMultiplier = 5;
    TargetDetector detector;
    // The smoothing hands the centroids back unchanged, so only the detection itself is timed.
    const TargetDetector::CentroidSmoothing identity = [](const cv::Mat &z) { return z; };
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(frame, settings, mean, identity));
}
BENCHMARK(BM_TargetDetection)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
