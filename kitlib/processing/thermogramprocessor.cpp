#include "thermogramprocessor.h"

#include "framebacklog.h"
#include "displayimage.h"
#include "processinglog.h"
#include "temperatureconversion.h"


#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <utility>

namespace libtembraqt5 {

namespace {

// The float record always carries this many header words; shorter headers are padded with 0.
constexpr size_t kFloatHeaderWords = 80;

struct UnitConversion
{
    float scale;
    float offset;
};

// Deci-Kelvin to the unit as one scale and offset; rounded to float, the type of the frame.
UnitConversion unitConversion(TemperatureUnit unit)
{
    const double offset = convertTemperature(0.0, TemperatureUnit::DECI_KELVIN, unit);
    const double scale = convertTemperature(1.0, TemperatureUnit::DECI_KELVIN, unit) - offset;
    return {static_cast<float>(scale), static_cast<float>(offset)};
}

} // namespace

ThermogramProcessor::ThermogramProcessor(const ThermogramProcessorConfig &config,
                                         DnnDenoiser::CpuFeatureQuery hasAvx2)
    : QObject(nullptr),
      mConfig(config)
{
    {
        std::lock_guard<std::mutex> locker(mConfigMutex);
        mRangeFilter = std::make_unique<TemporalPixelFilter>(1, 2, 4.0f, 4.0f, 0.1f);
        mCentroidFilter = std::make_unique<TemporalPixelFilter>(1, 2, 1.0f, 1.0f, 0.1f);
    }
    loadDenoiser(std::move(hasAvx2));
}

ThermogramProcessor::~ThermogramProcessor() = default;

void ThermogramProcessor::receiveNewConfig(ThermogramProcessorConfig newConfig)
{
    std::lock_guard<std::mutex> locker(mConfigMutex);
    mConfig = std::move(newConfig);
}

void ThermogramProcessor::handleTembraEvkStateChanged(TembraEvkState newState)
{
    std::lock_guard<std::mutex> locker(mStateMutex);
    mState = newState;
}

void ThermogramProcessor::processNewThermogram(QByteArray rawdata, Thermogram<ushort> tImg)
{
    // Released on every way out, so the parser's count of waiting frames stays true.
    struct Done
    {
        FrameBacklog *backlog;
        ~Done()
        {
            if (backlog)
                backlog->release();
        }
    } done{mFrameBacklog.get()};

    if (tImg.isEmpty()) {
        qCWarning(lcProcessing) << "[ThermogramProcessor::processNewThermogram] tImg is empty()!";
        return;
    }
    // A record whose pixels do not fill its geometry cannot be laid out as a frame.
    if (tImg.width > INT_MAX || tImg.height > INT_MAX
        || static_cast<quint64>(tImg.width) * tImg.height != tImg.data.size()) {
        qCWarning(lcProcessing) << "[ThermogramProcessor::processNewThermogram] tImg size does not match its width and height!";
        return;
    }

    TembraEvkState state = DISCONNECTED;
    {
        std::lock_guard<std::mutex> locker(mStateMutex);
        state = mState;
    }
    if (state != GETTING_SINGLE && state != GETTING_CONTINUOUS) {
        qCWarning(lcProcessing) << "[ThermogramProcessor::processNewThermogram] Getting frames when it is INACTIVE!";
        return;
    }

    ThermogramProcessorConfig config;
    {
        std::lock_guard<std::mutex> locker(mConfigMutex);
        config = mConfig;
    }
    // 0 would make the enlargement fail, and a panel may compute more than the cap; the display
    // clamps to the same kMaxWindowMultiplier.
    config.windowMultiplier = DisplayImage::clampMultiplier(config.windowMultiplier);

    ThermogramProcessorResult result;
    try {
        result = processFrame(rawdata, tImg, config);
    } catch (const cv::Exception &e) {
        qCWarning(lcProcessing) << "[ThermogramProcessor::processNewThermogram] Frame dropped:"
                                << QString::fromStdString(e.what());
        return;
    } catch (const std::exception &e) {
        qCWarning(lcProcessing) << "[ThermogramProcessor::processNewThermogram] Frame dropped:"
                                << QString::fromStdString(e.what());
        return;
    }
    if (mResultBacklog && !mResultBacklog->tryHandOn())
        return;
    emit resultReady(result);
}

ThermogramProcessorResult ThermogramProcessor::processFrame(const QByteArray &rawdata, Thermogram<ushort> &tImg,
                                                            const ThermogramProcessorConfig &config)
{
    // Laid over the slot's own copy of the pixels: the running average writes into it.
    cv::Mat raw(static_cast<int>(tImg.height), static_cast<int>(tImg.width), CV_16UC1, tImg.data.data());
    averageRawFrame(raw, config);

    cv::Mat &deciKelvin = mBuffers.deciKelvin;
    raw.convertTo(deciKelvin, CV_32F);
    compensateHeatup(deciKelvin, tImg.header, config);
    DeadPixelInfo deadPixels = findDeadPixels(deciKelvin, config);
    denoise(deciKelvin, config);

    cv::Mat &temperatures = mBuffers.temperatures;
    toTemperatureUnit(deciKelvin, config.temperatureUnit, temperatures);
    const FrameStatistics statistics = measureFrame(temperatures, config);
    LifeDetection life = detectLife(temperatures, config);
    ContourInfo target = detectTarget(temperatures, config, statistics);
    const DisplayImages images = makeDisplayImages(temperatures, life, config);

    return ThermogramProcessorResult(images.image, images.scaleMin, images.scaleMax, statistics.min,
                                     statistics.max, statistics.mean, config.autoscale, config.testMode,
                                     std::move(deadPixels), rawdata, makeFloatRecord(temperatures, tImg.header),
                                     config.windowMultiplier, config.temperatureUnit, images.lifeDetectionImage,
                                     std::move(life.regions), statistics.roiMean, std::move(target));
}

void ThermogramProcessor::averageRawFrame(cv::Mat &raw, const ThermogramProcessorConfig &config)
{
    if (!config.starkEnabled) {
        // Switching it on again starts from the next frame.
        mRunningAverageInitialized = false;
        return;
    }
    if (!mRunningAverageInitialized || mPreviousRawFrame.size() != raw.size()) {
        raw.copyTo(mPreviousRawFrame);
        mRunningAverageInitialized = true;
        qCDebug(lcProcessing) << "Stark Init";
    }
    for (int r = 0; r < raw.rows; ++r) {
        ushort *current = raw.ptr<ushort>(r);
        ushort *previous = mPreviousRawFrame.ptr<ushort>(r);
        for (int c = 0; c < raw.cols; ++c) {
            const quint32 sum = static_cast<quint32>(current[c]) + previous[c];
            const ushort average = static_cast<ushort>(sum / 2);
            current[c] = average;
            previous[c] = average;
        }
    }
}

void ThermogramProcessor::compensateHeatup(cv::Mat &deciKelvin, const std::vector<ushort> &header,
                                           const ThermogramProcessorConfig &config)
{
    // A header too short to carry the sensor temperature gets no offset.
    if (!config.heatupCompensationEnabled || config.heatupCompensationAlgo != 0
        || header.size() <= kSensorTemperatureWord)
        return;
    const float sensor = sensorTemperature(static_cast<float>(header[kSensorTemperatureWord]));
    const float offset = config.heatupCompensationA1 * sensor + config.heatupCompensationA0;
    // Coefficients that give no finite offset would turn the whole frame into infinities or NaN.
    const float deciKelvinOffset = offset * 10.0f;
    if (!std::isfinite(deciKelvinOffset))
        return;
    cv::add(deciKelvin, cv::Scalar(static_cast<double>(deciKelvinOffset)), deciKelvin);
}

// Dead-pixel search on the deci-Kelvin frame, before the denoiser; the empty block when it is off.
DeadPixelInfo ThermogramProcessor::findDeadPixels(const cv::Mat &deciKelvin, const ThermogramProcessorConfig &config)
{
    if (!config.deadPixelMode)
        return DeadPixelInfo();
    return FrameMeasurements::findDeadPixels(deciKelvin, config.deadPixelDelta);
}

// Denoiser on the deci-Kelvin frame, in place; without AVX2 or a usable network the frame passes unchanged.
void ThermogramProcessor::denoise(cv::Mat &deciKelvin, const ThermogramProcessorConfig &config)
{
    if (config.dnnDenoise && mDenoiser)
        mDenoiser->denoise(deciKelvin);
}

// Network loading at construction, after the smoothers; the denoiser logs its own back-end choice.
void ThermogramProcessor::loadDenoiser(DnnDenoiser::CpuFeatureQuery hasAvx2)
{
    mDenoiser = std::make_unique<DnnDenoiser>(std::move(hasAvx2));
}

void ThermogramProcessor::toTemperatureUnit(const cv::Mat &deciKelvin, TemperatureUnit unit, cv::Mat &temperatures)
{
    const UnitConversion conversion = unitConversion(unit);
    deciKelvin.convertTo(temperatures, CV_32F, static_cast<double>(conversion.scale),
                         static_cast<double>(conversion.offset));
}

// Frame minimum, maximum, mean and measuring-rectangle mean, every frame.
ThermogramProcessor::FrameStatistics ThermogramProcessor::measureFrame(const cv::Mat &temperatures,
                                                                       const ThermogramProcessorConfig &config)
{
    Q_UNUSED(config)
    return FrameMeasurements::statistics(temperatures);
}

// Life detection on the temperature frame; no overlay and no regions when it is off.
ThermogramProcessor::LifeDetection ThermogramProcessor::detectLife(const cv::Mat &temperatures,
                                                                   const ThermogramProcessorConfig &config)
{
    if (!config.lifeDetection.isEnabled)
        return LifeDetection();
    return mLifeDetector.detect(temperatures, config.lifeDetection, config.temperatureUnit);
}

// Target detection in test mode; the empty target block without it.
ContourInfo ThermogramProcessor::detectTarget(const cv::Mat &temperatures, const ThermogramProcessorConfig &config,
                                              const FrameStatistics &statistics)
{
    if (!config.testMode)
        return ContourInfo();
    return mTargetDetector.detect(temperatures, config, statistics.mean,
                                  [this](const cv::Mat &centroid) { return mCentroidFilter->update(centroid); });
}

ThermogramProcessor::DisplayImages ThermogramProcessor::makeDisplayImages(const cv::Mat &temperatures,
                                                                          const LifeDetection &life,
                                                                          const ThermogramProcessorConfig &config)
{
    DisplayImage::Range range;
    cv::Mat &bytes = mBuffers.bytes;
    if (config.autoscale) {
        range = DisplayImage::automaticRange(temperatures, config.removeExtremeMinMax, config.percentile,
                                             *mRangeFilter);
        DisplayImage::toBytes(temperatures, range, false, bytes, mBuffers.clipped);
    } else {
        range = DisplayImage::manualRange(config.scaleMin, config.scaleMax);
        DisplayImage::toBytes(temperatures, range, true, bytes, mBuffers.clipped);
    }
    if (config.dnlceEnable)
        DisplayImage::applyContrastCurve(bytes);
    cv::Mat &coloured = mBuffers.coloured;
    DisplayImage::colour(bytes, config.colorPalette, mPaletteTables, coloured);

    DisplayImages images;
    images.scaleMin = range.min;
    images.scaleMax = range.max;
    images.image = DisplayImage::toEnlargedQImage(coloured, config.windowMultiplier, mBuffers.rgb);
    if (config.lifeDetection.isEnabled && !life.overlay.empty())
        images.lifeDetectionImage = DisplayImage::toEnlargedQImage(life.overlay, config.windowMultiplier, mBuffers.rgb);
    return images;
}

Thermogram<float> ThermogramProcessor::makeFloatRecord(const cv::Mat &temperatures, const std::vector<ushort> &header)
{
    Thermogram<float> record;
    record.width = static_cast<quint32>(temperatures.cols);
    record.height = static_cast<quint32>(temperatures.rows);
    record.firstHeaderWord = 0;
    record.data.reserve(temperatures.total());
    for (int r = 0; r < temperatures.rows; ++r) {
        const float *row = temperatures.ptr<float>(r);
        record.data.insert(record.data.end(), row, row + temperatures.cols);
    }
    record.header.assign(kFloatHeaderWords, 0.0f);
    const size_t words = std::min(kFloatHeaderWords, header.size());
    for (size_t k = 0; k < words; ++k)
        record.header[k] = static_cast<float>(header[k]);
    return record;
}

} // namespace libtembraqt5
