/*
 * Carries everything shown for one processed frame: the rendered image, the scale and frame
 * statistics, the raw bytes, the float thermogram, life-detection output, contour statistics and
 * dead pixels. The full constructor fills it from the processor's outputs. The default constructor
 * gives an empty result. Q_DECLARE_METATYPE lets it travel inside a QVariant.
 */
#pragma once

#include "contourinfo.h"
#include "deadpixelinfo.h"
#include "liferegion.h"
#include "queuedvalue.h"
#include "tembraenums.h"
#include "thermogram.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPolygonF>

#include <limits>
#include <vector>

namespace libtembraqt5 {

// Everything shown for one processed frame; temperatures in temperatureUnit.
struct ThermogramProcessorResult : QueuedValue<ThermogramProcessorResult>
{
    QImage image;
    // Scale and frame statistics default to NaN. NaN compares unequal to every value, itself
    // included, so a test for an unset value needs std::isnan, not ==.
    double scaleMin = std::numeric_limits<double>::quiet_NaN();
    double scaleMax = std::numeric_limits<double>::quiet_NaN();
    double frameMin = std::numeric_limits<double>::quiet_NaN();
    double frameMax = std::numeric_limits<double>::quiet_NaN();
    double frameMean = std::numeric_limits<double>::quiet_NaN();
    bool autoscale = false;
    bool testMode = false;
    QByteArray rawData;
    Thermogram<float> thermogram;
    quint32 windowMultiplier = 0;
    TemperatureUnit temperatureUnit = TemperatureUnit::DEGREE_C;
    QImage lifeDetectionImage;
    std::vector<LifeRegion> lifeRegions;
    // Unlike the statistics above, the ROI mean and the contour figures default to 0.0, a value a
    // real frame can also produce.
    double roiMean = 0.0;
    QPolygonF contour;
    double centroidX = 0.0;
    double centroidY = 0.0;
    double contourAvgTemp = 0.0;
    double contourMinTemp = 0.0;
    double contourMaxTemp = 0.0;
    qint32 contourPixelCount = 0;
    bool deadPixelMode = false;
    qint32 deadPixelCount = 0;
    // Filled from DeadPixelInfo's points. deadPixelCount comes from DeadPixelInfo separately and
    // is not derived from this list here.
    QList<QPoint> deadPixels;
    QueuedValue<ThermogramProcessorResult>::End queuedEnd;

    ThermogramProcessorResult() = default;
    ThermogramProcessorResult(const QImage &image, double scaleMin, double scaleMax, double frameMin,
                              double frameMax, double frameMean, bool autoscale, bool testMode,
                              DeadPixelInfo deadPixelInfo, QByteArray rawData, Thermogram<float> thermogram,
                              quint32 windowMultiplier, TemperatureUnit temperatureUnit,
                              const QImage &lifeDetectionImage, std::vector<LifeRegion> lifeRegions,
                              double roiMean, ContourInfo contourInfo);

    // Returns the thermogram by value, so both its data and header vectors are copied.
    Thermogram<float> getThermogram() const { return thermogram; }
};

} // namespace libtembraqt5

// Makes the result usable inside a QVariant. Queued signal use also needs run-time registration.
Q_DECLARE_METATYPE(libtembraqt5::ThermogramProcessorResult)
