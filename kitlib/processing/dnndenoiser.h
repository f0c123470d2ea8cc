#pragma once

#include "temporalpixelfilter.h"

#include <QString>

#include <opencv2/core/mat.hpp>
#include <opencv2/dnn.hpp>

#include <functional>

namespace libtembraqt5 {

// The network denoiser of the deci-Kelvin frame: loads the embedded network once, scales each
// frame by a smoothed range into 0..1, runs the network and scales back. Never throws: without a
// usable network, or on a CPU without AVX2, frames pass unchanged.
class DnnDenoiser
{
public:
    using CpuFeatureQuery = std::function<bool()>;

    static constexpr const char *kModelPath = ":/dnn_model/thermal_denoiser.pb";
    static constexpr const char *kConfigPath = ":/dnn_model/thermal_denoiser.pbtxt";

    // The image library's own AVX2 check.
    static bool cpuSupportsAvx2();

    explicit DnnDenoiser(CpuFeatureQuery hasAvx2 = &DnnDenoiser::cpuSupportsAvx2,
                         const QString &modelPath = QString::fromLatin1(kModelPath),
                         const QString &configPath = QString::fromLatin1(kConfigPath));

    bool hasAvx2() const { return mHasAvx2; }
    bool isNetworkLoaded() const { return mNetworkLoaded; }
    // True when frames get denoised: a network and a CPU with AVX2.
    bool isAvailable() const { return mHasAvx2 && mNetworkLoaded; }

    // Denoises the 32-bit float deci-Kelvin frame in place; false when the frame was left as it was.
    bool denoise(cv::Mat &deciKelvin);

    // One forward pass of a rows x columns frame, brought into the network's 0..1 scale by the blob
    // as (value - mean) x scale; empty when there is no network or the pass failed.
    cv::Mat forward(const cv::Mat &frame, double scale = 1.0, double mean = 0.0);

    const cv::Mat &smoothedRange() const { return mRangeFilter.estimate(); }

private:
    bool loadNetwork(const QString &modelPath, const QString &configPath);

    bool mHasAvx2 = false;
    bool mNetworkLoaded = false;
    cv::dnn::Net mNet;
    TemporalPixelFilter mRangeFilter;
    bool mRangeStarted = false;
};

} // namespace libtembraqt5
