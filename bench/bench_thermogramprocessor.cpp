// The processor's frame slot against the bare library calls it makes, per frame size, preset
// and window multiplier, on one thread and with the library's default threading. The ratio of
// the two is the pipeline's own overhead. The denoised pipeline runs on one and two threads.
#include "metatypes.h"
#include "palettetableset.h"
#include "quietlog.h"
#include "thermogramprocessor.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <malloc.h>
#include <vector>

using namespace libtembraqt5;

namespace {

struct Size
{
    int cols;
    int rows;
};
const Size kSizes[] = {{80, 62}, {160, 120}, {50, 50}};

enum Preset {
    EVERYTHING_OFF = 0, AUTOSCALE_PERCENTILE = 1,
    // The measuring steps, on a scene with something to find.
    LIFE_DETECTION = 2, DEAD_PIXELS = 3, TEST_MODE = 4, EVERY_MEASUREMENT = 5,
    DENOISED = 6
};

const char *presetName(int preset)
{
    switch (preset) {
    case EVERYTHING_OFF: return " everything off";
    case AUTOSCALE_PERCENTILE: return " autoscale+percentile";
    case LIFE_DETECTION: return " life detection";
    case DEAD_PIXELS: return " dead pixels";
    case TEST_MODE: return " test mode";
    case EVERY_MEASUREMENT: return " every measurement+percentile";
    case DENOISED: return " denoised";
    }
    return "";
}

Thermogram<ushort> benchFrame(const Size &size)
{
    Thermogram<ushort> frame;
    frame.width = quint32(size.cols);
    frame.height = quint32(size.rows);
    frame.header.assign(std::size_t(size.cols), 0);
    frame.header[2] = 30315;
    frame.data.resize(std::size_t(size.cols * size.rows));
    unsigned seed = 12345;
    for (ushort &v : frame.data) {
        seed = seed * 1103515245u + 12345u;
        v = ushort(2950 + (seed >> 16) % 200);
    }
    return frame;
}

// A cool noisy background with a person-sized warm blob, a hot disc and a few dead pixels.
Thermogram<ushort> sceneFrame(const Size &size)
{
    Thermogram<ushort> frame = benchFrame(size);
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.cols; ++c) {
            ushort &v = frame.data[std::size_t(r * size.cols + c)];
            v = ushort(2920 + v % 20);
            const double bx = (c - 2.0 * size.cols / 3) / (size.cols / 12.0);
            const double by = (r - size.rows / 2.0) / (size.rows / 4.0);
            if (bx * bx + by * by <= 1.0)
                v = ushort(v + 160);
            const double dx = c - size.cols / 3.0;
            const double dy = r - size.rows / 2.0;
            if (dx * dx + dy * dy <= (size.rows / 8.0) * (size.rows / 8.0))
                v = ushort(v + 400);
        }
    }
    frame.data[5] = 1000;
    frame.data[std::size_t(size.cols * 3 + 7)] = 6000;
    frame.data[frame.data.size() - 9] = 1000;
    return frame;
}

ThermogramProcessorConfig benchConfig(int preset, unsigned multiplier)
{
    ThermogramProcessorConfig config;
    config.dnnDenoise = preset == DENOISED;
    config.windowMultiplier = multiplier;
    config.colorPalette = ColorPalette::INFERNO;
    config.autoscale = preset != EVERYTHING_OFF;
    config.removeExtremeMinMax = preset == AUTOSCALE_PERCENTILE || preset == EVERY_MEASUREMENT;
    config.percentile = 0.001f;
    config.lifeDetection.isEnabled = preset == LIFE_DETECTION || preset == EVERY_MEASUREMENT;
    config.lifeDetection.isCheckCircularity = config.lifeDetection.isEnabled;
    config.deadPixelMode = preset == DEAD_PIXELS || preset == EVERY_MEASUREMENT;
    config.testMode = preset == TEST_MODE || preset == EVERY_MEASUREMENT;
    return config;
}

void setThreads(int threads)
{
    cv::setNumThreads(threads == 0 ? -1 : threads);
}

void label(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    state.SetLabel(std::to_string(size.cols) + "x" + std::to_string(size.rows)
                   + presetName(int(state.range(1)))
                   + " x" + std::to_string(state.range(2))
                   + (state.range(3) == 0 ? " default threads" : " " + std::to_string(state.range(3)) + " thread(s)"));
}

void BM_Pipeline(benchmark::State &state)
{
    setThreads(int(state.range(3)));
    const Thermogram<ushort> frame = state.range(1) >= LIFE_DETECTION ? sceneFrame(kSizes[state.range(0)])
                                                                       : benchFrame(kSizes[state.range(0)]);
    const QByteArray raw(10240, '\0');
    ThermogramProcessor processor(benchConfig(int(state.range(1)), unsigned(state.range(2))));
    processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    std::size_t results = 0;
    QObject::connect(&processor, &ThermogramProcessor::resultReady, [&results](const ThermogramProcessorResult &r) {
        benchmark::DoNotOptimize(r.image.constBits());
        ++results;
    });
    for (auto _ : state)
        processor.processNewThermogram(raw, frame);
    if (results != std::size_t(state.iterations()))
        state.SkipWithError("frames were dropped");
    label(state);
}

// The two library calls that dominate target detection, with the settings' defaults, on the
// scene's temperature frame: the bilateral filter and the Gaussian adaptive threshold over a
// 97 x 97 neighbourhood.
cv::Mat sceneTemperatures(const Size &size)
{
    Thermogram<ushort> frame = sceneFrame(size);
    cv::Mat raw(int(frame.height), int(frame.width), CV_16UC1, frame.data.data());
    cv::Mat temperatures;
    raw.convertTo(temperatures, CV_32F, 0.1, -273.15);
    return temperatures;
}

void BM_BilateralFilter(benchmark::State &state)
{
    setThreads(int(state.range(1)));
    const cv::Mat temperatures = sceneTemperatures(kSizes[state.range(0)]);
    const ThermogramProcessorConfig config;
    cv::Mat smoothed;
    for (auto _ : state) {
        cv::bilateralFilter(temperatures, smoothed, config.targetBilateralDiameter,
                            double(config.targetBilateralSigmaColor), double(config.targetBilateralSigmaSpace));
        benchmark::DoNotOptimize(smoothed.data);
    }
    state.SetLabel(std::to_string(kSizes[state.range(0)].cols) + "x" + std::to_string(kSizes[state.range(0)].rows)
                   + (state.range(1) == 1 ? " 1 thread" : " default threads"));
}

void BM_AdaptiveThreshold(benchmark::State &state)
{
    setThreads(int(state.range(1)));
    cv::Mat bytes;
    cv::normalize(sceneTemperatures(kSizes[state.range(0)]), bytes, 0, 255, cv::NORM_MINMAX, CV_8U);
    const ThermogramProcessorConfig config;
    cv::Mat binary;
    for (auto _ : state) {
        cv::adaptiveThreshold(bytes, binary, 1, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              config.targetAdaptiveBlockSize, config.targetAdaptiveC * 2.15);
        benchmark::DoNotOptimize(binary.data);
    }
    state.SetLabel(std::to_string(kSizes[state.range(0)].cols) + "x" + std::to_string(kSizes[state.range(0)].rows)
                   + (state.range(1) == 1 ? " 1 thread" : " default threads"));
}

// The library calls the pipeline makes, bare: the slot's frame copy, the conversions, the
// range (extremes, or clipping for the manual range), the 8-bit image, the colour map, the
// channel swap, the image allocation and the float record copy. Everything else the slot does
// (percentile selection, smoother, block enlargement, result) is its own overhead.
void BM_LibraryCalls(benchmark::State &state)
{
    setThreads(int(state.range(3)));
    const Thermogram<ushort> frame = benchFrame(kSizes[state.range(0)]);
    const bool autoscale = state.range(1) == AUTOSCALE_PERCENTILE;
    const int multiplier = int(state.range(2));
    const PaletteTableSet tables;
    const cv::Mat &table = tables.table(ColorPalette::INFERNO);
    for (auto _ : state) {
        Thermogram<ushort> copy = frame;
        cv::Mat raw(int(copy.height), int(copy.width), CV_16UC1, copy.data.data());
        cv::Mat deciKelvin;
        raw.convertTo(deciKelvin, CV_32F);
        cv::Mat temperatures;
        deciKelvin.convertTo(temperatures, CV_32F, 0.1, -273.15);
        cv::Mat bytes;
        if (autoscale) {
            double lo = 0.0;
            double hi = 0.0;
            cv::minMaxLoc(temperatures, &lo, &hi);
            temperatures.convertTo(bytes, CV_8U, 255.0 / (hi - lo), -lo * 255.0 / (hi - lo));
        } else {
            cv::Mat clipped;
            cv::min(temperatures, 36.0, clipped);
            cv::max(clipped, 21.0, clipped);
            clipped.convertTo(bytes, CV_8U, 17.0, -21.0 * 17.0);
        }
        cv::Mat coloured;
        cv::applyColorMap(bytes, coloured, table);
        cv::Mat rgb;
        cv::cvtColor(coloured, rgb, cv::COLOR_BGR2RGB);
        QImage image(rgb.cols * multiplier, rgb.rows * multiplier, QImage::Format_RGB888);
        const float *first = temperatures.ptr<float>();
        std::vector<float> record(first, first + temperatures.total());
        benchmark::DoNotOptimize(image.bits());
        benchmark::DoNotOptimize(record.data());
    }
    label(state);
}

// For comparison, the straightforward sequence: percentiles by two selections, the library's
// nearest-neighbour resize and the toolkit's channel swap on the enlarged image.
void BM_PlainSequence(benchmark::State &state)
{
    setThreads(int(state.range(3)));
    const Thermogram<ushort> frame = benchFrame(kSizes[state.range(0)]);
    const bool autoscale = state.range(1) == AUTOSCALE_PERCENTILE;
    const int multiplier = int(state.range(2));
    const PaletteTableSet tables;
    const cv::Mat &table = tables.table(ColorPalette::INFERNO);
    for (auto _ : state) {
        Thermogram<ushort> copy = frame;
        cv::Mat raw(int(copy.height), int(copy.width), CV_16UC1, copy.data.data());
        cv::Mat deciKelvin;
        raw.convertTo(deciKelvin, CV_32F);
        cv::Mat temperatures;
        deciKelvin.convertTo(temperatures, CV_32F, 0.1, -273.15);
        cv::Mat bytes;
        if (autoscale) {
            double lo = 0.0;
            double hi = 0.0;
            cv::minMaxLoc(temperatures, &lo, &hi);
            std::vector<float> values(temperatures.begin<float>(), temperatures.end<float>());
            const int n = int(values.size());
            const int i = 3 * n / 4960;
            const int j = n - 1 - i;
            std::nth_element(values.begin(), values.begin() + i, values.end());
            std::nth_element(values.begin() + i + 1, values.begin() + j, values.end());
            lo = values[std::size_t(i)];
            hi = values[std::size_t(j)];
            temperatures.convertTo(bytes, CV_8U, 255.0 / (hi - lo), -lo * 255.0 / (hi - lo));
        } else {
            cv::Mat clipped;
            cv::min(temperatures, 36.0, clipped);
            cv::max(clipped, 21.0, clipped);
            clipped.convertTo(bytes, CV_8U, 17.0, -21.0 * 17.0);
        }
        cv::Mat coloured;
        cv::applyColorMap(bytes, coloured, table);
        cv::Mat enlarged = coloured;
        if (multiplier > 1)
            cv::resize(coloured, enlarged, cv::Size(), multiplier, multiplier, cv::INTER_NEAREST);
        const QImage image = QImage(enlarged.data, enlarged.cols, enlarged.rows, int(enlarged.step),
                                    QImage::Format_RGB888).rgbSwapped();
        const float *first = temperatures.ptr<float>();
        std::vector<float> record(first, first + temperatures.total());
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(record.data());
    }
    label(state);
}

// The measuring presets run only through the pipeline.
void pipelineArguments(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 0})
        for (int size = 0; size < 3; ++size)
            for (int preset = EVERYTHING_OFF; preset <= EVERY_MEASUREMENT; ++preset)
                for (int multiplier : {1, 5})
                    b->Args({size, preset, multiplier, threads});
}

void callArguments(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 0})
        for (int size = 0; size < 3; ++size)
            b->Args({size, threads});
}

void arguments(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 0})
        for (int size = 0; size < 3; ++size)
            for (int preset : {EVERYTHING_OFF, AUTOSCALE_PERCENTILE})
                for (int multiplier : {1, 5})
                    b->Args({size, preset, multiplier, threads});
}

// On a shared machine the fastest repetition is the steadiest figure (run with
// --benchmark_repetitions=N to get it).
double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// The network on top of the plain pipeline; a kit sends about ten frames a second.
void denoisedArguments(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 2})
        for (int size = 0; size < 3; ++size)
            b->Args({size, DENOISED, 1, threads});
}

BENCHMARK(BM_Pipeline)->Apply(pipelineArguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Pipeline)->Apply(denoisedArguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_LibraryCalls)->Apply(arguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PlainSequence)->Apply(arguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_BilateralFilter)->Apply(callArguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_AdaptiveThreshold)->Apply(callArguments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

} // namespace

// A frame's buffers sit around glibc's trim and mmap thresholds, so without this the figures
// jump between runs with the allocator returning and refetching memory from the kernel.
int main(int argc, char **argv)
{
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Also registers the kit library's resources, the network among them.
    registerTembraMetaTypes();
    return runBenchmarks(argc, argv);
}
