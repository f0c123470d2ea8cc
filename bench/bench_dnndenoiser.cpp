// The denoising step on its own, per frame size, with one and two library threads (the whole
// denoised pipeline is in bench_thermogramprocessor). A kit sends about ten frames a second.
#include "dnndenoiser.h"
#include "metatypes.h"
#include "quietlog.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <string>

using namespace libtembraqt5;

namespace {

struct Size
{
    int cols;
    int rows;
};
const Size kSizes[] = {{80, 62}, {160, 120}, {50, 50}};

// A gradient with a warm disc and pseudo-random noise of a few deci-Kelvin.
cv::Mat benchScene(const Size &size)
{
    cv::Mat frame(size.rows, size.cols, CV_32FC1);
    unsigned seed = 12345;
    for (int r = 0; r < size.rows; ++r)
        for (int c = 0; c < size.cols; ++c) {
            seed = seed * 1103515245u + 12345u;
            const int dy = r - size.rows / 2;
            const int dx = c - size.cols / 2;
            const float base = dy * dy + dx * dx < size.rows * size.rows / 25 ? 3250.0f : 2950.0f + c;
            frame.at<float>(r, c) = base + static_cast<float>((seed >> 16) % 9) - 4.0f;
        }
    return frame;
}

void label(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    state.SetLabel(std::to_string(size.cols) + "x" + std::to_string(size.rows) + " "
                   + std::to_string(state.range(1)) + (state.range(1) == 1 ? " thread" : " threads"));
}

void BM_DenoiseStep(benchmark::State &state)
{
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const cv::Mat scene = benchScene(kSizes[state.range(0)]);
    DnnDenoiser denoiser;
    if (!denoiser.isAvailable()) {
        state.SkipWithError("denoiser unavailable");
        return;
    }
    cv::Mat frame;
    for (auto _ : state) {
        scene.copyTo(frame);
        benchmark::DoNotOptimize(denoiser.denoise(frame));
    }
    label(state);
}

void arguments(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 2})
        for (int size = 0; size < 3; ++size)
            b->Args({size, threads});
}

BENCHMARK(BM_DenoiseStep)->Apply(arguments)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    registerTembraMetaTypes(); // the network is among the kit library's resources
    return runBenchmarks(argc, argv);
}
