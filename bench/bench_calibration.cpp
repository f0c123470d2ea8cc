// One calibration frame per kit per second in the GUI thread: the whole point of a frame, and the
// shrinking-window peak search beside the plain per-window loop it replaces.
#include "calibrationhelper.h"
#include "calibrationmath.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <QtGlobal>

#include <vector>

namespace {

// Header row then pixels: ambient at 25 degrees C with sensor noise, a black body at 35 in the
// middle, and optionally one dead pixel reading 0.
std::vector<quint16> calibrationFrame(int cols, int rows, bool deadPixel)
{
    std::vector<quint16> words(size_t(cols), 0);
    words[2] = 30315;
    cv::RNG rng(5);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const bool body = x > cols / 3 && x < 2 * cols / 3 && y > rows / 4 && y < 3 * rows / 4;
            const double deciKelvin = (body ? 3081.0 : 2981.0) + rng.gaussian(1.0);
            words.push_back(quint16(cvRound(deciKelvin)));
        }
    }
    if (deadPixel)
        words[size_t(cols)] = 0;
    return words;
}

void frames(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"cols", "rows", "dead"});
    for (int dead : {0, 1})
        b->Args({80, 62, dead})->Args({160, 120, dead});
}

void BM_ProcessCalibrationFrames(benchmark::State &state)
{
    const int cols = int(state.range(0));
    const int rows = int(state.range(1));
    const std::vector<quint16> words = calibrationFrame(cols, rows, state.range(2) != 0);
    CalibrationHelper helper;
    helper.setShowDebug(false);
    helper.setReferenceTemperatures(25.0f, 35.0f);
    for (auto _ : state)
        helper.processCalibrationFrames(words, cols, rows);
    state.counters["points"] = double(helper.points().size());
}
BENCHMARK(BM_ProcessCalibrationFrames)->Apply(frames)->Unit(benchmark::kMicrosecond);

// The search alone, from the first width the frame's span gives.
template<std::vector<int> (*Search)(const std::vector<float> &, int)>
void peakSearch(benchmark::State &state)
{
    const int cols = int(state.range(0));
    const int rows = int(state.range(1));
    const std::vector<quint16> words = calibrationFrame(cols, rows, state.range(2) != 0);
    const quint16 *pixels = words.data() + cols;
    const size_t count = size_t(cols) * size_t(rows);
    const std::vector<float> histogram = CalibrationHelper::temperatureHistogram(pixels, count);
    quint16 low = 65535;
    quint16 high = 0;
    for (size_t i = 0; i < count; ++i) {
        low = qMin(low, pixels[i]);
        high = qMax(high, pixels[i]);
    }
    const int firstWidth = int(((float(high / 10) - 273.15f) - (float(low / 10) - 273.15f)) / 0.2f);
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<int> peaks = Search(histogram, firstWidth);
        found = peaks.size();
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["firstWidth"] = firstWidth;
    state.counters["peaks"] = double(found);
}

void BM_PeakSearchFast(benchmark::State &state)
{
    peakSearch<searchCalibrationPeaks>(state);
}
void BM_PeakSearchPlain(benchmark::State &state)
{
    peakSearch<searchCalibrationPeaksPlain>(state);
}
BENCHMARK(BM_PeakSearchFast)->Apply(frames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakSearchPlain)->Apply(frames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
