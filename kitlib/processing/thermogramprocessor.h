#pragma once

#include "contourinfo.h"
#include "deadpixelinfo.h"
#include "liferegion.h"
#include "dnndenoiser.h"
#include "framemeasurements.h"
#include "lifedetector.h"
#include "palettetableset.h"
#include "targetdetector.h"
#include "temporalpixelfilter.h"
#include "tembraenums.h"
#include "thermogram.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <opencv2/core/mat.hpp>

#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace libtembraqt5 {

class FrameBacklog;

// The per-kit worker: turns every raw 16-bit frame into a processing result. Lives in a
// worker thread of its own; all slots are called through queued connections.
class ThermogramProcessor : public QObject
{
    Q_OBJECT
public:
    // hasAvx2: the CPU-feature query deciding whether the denoiser may run (the library's own by default).
    explicit ThermogramProcessor(const ThermogramProcessorConfig &config,
                                 DnnDenoiser::CpuFeatureQuery hasAvx2 = &DnnDenoiser::cpuSupportsAvx2);
    ~ThermogramProcessor() override;

    // Told of every frame it is done with (set before the processor's thread starts).
    void setFrameBacklog(std::shared_ptr<FrameBacklog> backlog) { mFrameBacklog = std::move(backlog); }
    // Bounds the results emitted and not yet taken by their receiver, which releases each one.
    void setResultBacklog(std::shared_ptr<FrameBacklog> backlog) { mResultBacklog = std::move(backlog); }

public slots:
    void processNewThermogram(QByteArray rawdata, libtembraqt5::Thermogram<ushort> tImg);
    void receiveNewConfig(libtembraqt5::ThermogramProcessorConfig newConfig);
    void handleTembraEvkStateChanged(TembraEvkState newState);

signals:
    void resultReady(libtembraqt5::ThermogramProcessorResult result);

private:
    using FrameStatistics = FrameMeasurements::Statistics;
    using LifeDetection = LifeDetector::Output; // overlay empty when it did not run
    struct DisplayImages
    {
        QImage image;
        QImage lifeDetectionImage;
        double scaleMin = std::numeric_limits<double>::quiet_NaN();
        double scaleMax = std::numeric_limits<double>::quiet_NaN();
    };

    void loadDenoiser(DnnDenoiser::CpuFeatureQuery hasAvx2);
    ThermogramProcessorResult processFrame(const QByteArray &rawdata, Thermogram<ushort> &tImg,
                                           const ThermogramProcessorConfig &config);

    // The frame's steps, in pipeline order; each works with the frame's settings snapshot.
    void averageRawFrame(cv::Mat &raw, const ThermogramProcessorConfig &config);
    static void compensateHeatup(cv::Mat &deciKelvin, const std::vector<ushort> &header,
                                 const ThermogramProcessorConfig &config);
    DeadPixelInfo findDeadPixels(const cv::Mat &deciKelvin, const ThermogramProcessorConfig &config);
    void denoise(cv::Mat &deciKelvin, const ThermogramProcessorConfig &config);
    static void toTemperatureUnit(const cv::Mat &deciKelvin, TemperatureUnit unit, cv::Mat &temperatures);
    FrameStatistics measureFrame(const cv::Mat &temperatures, const ThermogramProcessorConfig &config);
    LifeDetection detectLife(const cv::Mat &temperatures, const ThermogramProcessorConfig &config);
    ContourInfo detectTarget(const cv::Mat &temperatures, const ThermogramProcessorConfig &config,
                             const FrameStatistics &statistics);
    DisplayImages makeDisplayImages(const cv::Mat &temperatures, const LifeDetection &life,
                                    const ThermogramProcessorConfig &config);
    static Thermogram<float> makeFloatRecord(const cv::Mat &temperatures, const std::vector<ushort> &header);

    std::mutex mConfigMutex;
    ThermogramProcessorConfig mConfig;
    std::mutex mStateMutex;
    TembraEvkState mState = DISCONNECTED;
    PaletteTableSet mPaletteTables;
    std::unique_ptr<TemporalPixelFilter> mRangeFilter;
    std::unique_ptr<TemporalPixelFilter> mCentroidFilter;
    std::unique_ptr<DnnDenoiser> mDenoiser; // the network with its own range smoother
    cv::Mat mPreviousRawFrame;
    bool mRunningAverageInitialized = false;
    // The measuring steps' own state: the rectangle colours' generator and the work images.
    LifeDetector mLifeDetector;
    TargetDetector mTargetDetector;

    // Working matrices, kept so that frames of one size reuse their memory.
    struct FrameBuffers
    {
        cv::Mat deciKelvin;
        cv::Mat temperatures;
        cv::Mat clipped;
        cv::Mat bytes;
        cv::Mat coloured;
        cv::Mat rgb;
    };
    FrameBuffers mBuffers;
    std::shared_ptr<FrameBacklog> mFrameBacklog;
    std::shared_ptr<FrameBacklog> mResultBacklog;
};

} // namespace libtembraqt5
