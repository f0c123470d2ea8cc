/*
 * Wraps a denoising network read through OpenCV's TensorFlow importer from a binary graph and a
 * text configuration. The constructor loads the network, tries it once on a small frame and
 * records whether the CPU has AVX2; denoise runs only when both hold. Each frame's minimum and
 * maximum pass through a temporal filter that starts from the first frame. The frame is clipped to
 * the smoothed range, scaled into 0..1 by the blob, passed forward and scaled back in place.
 * Failures are logged and leave the frame untouched.
 */
#include "dnndenoiser.h"

#include "processinglog.h"

#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <exception>

namespace libtembraqt5 {

namespace {

// Below this smoothed range (deci-Kelvin) the input scale would blow up; such a frame is uniform
// to a tenth of a Kelvin and has nothing the network could remove.
constexpr float kMinimumRange = 1.0f;
// Side of the square trial frame, filled with 0.5, the middle of the network's 0..1 scale.
constexpr int kProbeSize = 16;

QByteArray readWhole(QFile &file)
{
    // A file that did not open reads as empty, so either failure ends in the "no network data"
    // branch.
    return file.isOpen() ? file.readAll() : QByteArray();
}

} // namespace

bool DnnDenoiser::cpuSupportsAvx2()
{
    return cv::checkHardwareSupport(CV_CPU_AVX2);
}

// The network is loaded before the AVX2 query, and a back end is set only on a loaded network. A
// null query counts as no AVX2. An exception while setting the back end is logged, and the network
// stays loaded.
DnnDenoiser::DnnDenoiser(CpuFeatureQuery hasAvx2, const QString &modelPath, const QString &configPath)
    : mRangeFilter(1, 2, 0.5f, 0.5f, 0.5f)
{
    mNetworkLoaded = loadNetwork(modelPath, configPath);
    mHasAvx2 = hasAvx2 ? hasAvx2() : false;
    try {
        if (mHasAvx2) {
            qCDebug(lcProcessing) << "SUPPORT CPU_AVX2! OpenVINO Inference Engine enable";
            if (mNetworkLoaded) {
                mNet.setPreferableBackend(cv::dnn::DNN_BACKEND_INFERENCE_ENGINE);
                mNet.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
            }
        } else {
            qCDebug(lcProcessing) << "NOT SUPPORT CPU_AVX2! OpenVINO Inference Engine disable";
            if (mNetworkLoaded)
                mNet.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        }
    } catch (const std::exception &e) {
        qCWarning(lcProcessing) << "[DnnDenoiser] Back end not set:" << QString::fromStdString(e.what());
    }
}

bool DnnDenoiser::loadNetwork(const QString &modelPath, const QString &configPath)
{
    QFile model(modelPath);
    QFile config(configPath);
    // Either failure is reported with the binary graph's error text.
    if (!model.open(QIODevice::ReadOnly) || !config.open(QIODevice::ReadOnly))
        qCWarning(lcProcessing) << "error: " << model.errorString();
    const QByteArray modelData = readWhole(model);
    const QByteArray configData = readWhole(config);
    if (modelData.isEmpty() || configData.isEmpty()) {
        qCWarning(lcProcessing) << "[DnnDenoiser] No network data, denoising disabled";
        return false;
    }
    try {
        mNet = cv::dnn::readNetFromTensorflow(modelData.constData(), static_cast<size_t>(modelData.size()),
                                              configData.constData(), static_cast<size_t>(configData.size()));
    } catch (const std::exception &e) {
        qCWarning(lcProcessing) << "[DnnDenoiser] Network not readable, denoising disabled:"
                                << QString::fromStdString(e.what());
        mNet = cv::dnn::Net();
        return false;
    }
    if (mNet.empty()) {
        qCWarning(lcProcessing) << "[DnnDenoiser] Network is empty, denoising disabled";
        return false;
    }
    // A graph can import and still not run: try it once on a small frame.
    mNetworkLoaded = true;
    const cv::Mat probe = forward(cv::Mat(kProbeSize, kProbeSize, CV_32FC1, cv::Scalar(0.5)));
    mNetworkLoaded = false;
    // checkRange rejects any NaN or infinite output value.
    if (probe.empty() || !cv::checkRange(probe)) {
        qCWarning(lcProcessing) << "[DnnDenoiser] Network does not run, denoising disabled";
        mNet = cv::dnn::Net();
        return false;
    }
    return true;
}

cv::Mat DnnDenoiser::forward(const cv::Mat &frame, double scale, double mean)
{
    if (!mNetworkLoaded || frame.empty() || frame.type() != CV_32FC1)
        return cv::Mat();
    try {
        // Debian's image library has no Inference Engine: run on its own back end every time.
        mNet.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        // The blob holds (value - mean) x scale at the frame's own size, without channel swap or
        // crop.
        const cv::Mat blob = cv::dnn::blobFromImage(frame, scale, frame.size(), cv::Scalar(mean), false, false,
                                                    CV_32F);
        mNet.setInput(blob);
        const cv::Mat out = mNet.forward();
        // An output that does not have one value per input pixel is treated as a failed pass.
        if (out.total() != frame.total())
            return cv::Mat();
        // A header over the network's output, cloned so that the result owns its memory apart from
        // the network's buffers.
        return cv::Mat(frame.rows, frame.cols, CV_32FC1, const_cast<float *>(out.ptr<float>())).clone();
    } catch (const std::exception &e) {
        qCWarning(lcProcessing) << "[DnnDenoiser] Forward pass failed:" << QString::fromStdString(e.what());
        return cv::Mat();
    }
}

bool DnnDenoiser::denoise(cv::Mat &deciKelvin)
{
    if (!isAvailable() || deciKelvin.empty() || deciKelvin.type() != CV_32FC1)
        return false;
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(deciKelvin, &lo, &hi);
    cv::Mat range(2, 1, CV_32FC1);
    range.at<float>(0) = static_cast<float>(lo);
    range.at<float>(1) = static_cast<float>(hi);
    if (!mRangeStarted) {
        // From the first frame's own range: starting at zero would clip it to half its value.
        mRangeFilter.startFrom(range);
        mRangeStarted = true;
    }
    const cv::Mat smoothed = mRangeFilter.update(range);
    const float low = smoothed.at<float>(0);
    const float high = smoothed.at<float>(1);
    const float span = high - low;
    // Written negated so that a NaN span also returns false.
    if (!(span >= kMinimumRange))
        return false;

    // Clipping to the smoothed range keeps the scaled input inside 0..1 even when this frame's
    // extremes lie outside it.
    cv::Mat clipped = cv::min(deciKelvin, high);
    clipped = cv::max(clipped, low);
    const cv::Mat out = forward(clipped, 1.0 / span, static_cast<double>(low));
    if (out.empty())
        return false;
    // Inverse of the blob scaling: out x span + low. With low 2900 and span 100, a network output
    // of 0.5 becomes 2950.
    out.convertTo(deciKelvin, CV_32F, span, low);
    return true;
}

} // namespace libtembraqt5
