#pragma once

#include "calibrationpoint.h"

#include <QImage>
#include <QtGlobal>

#include <vector>

// Turns raw kit frames into calibration points (the two histogram peaks of a scene at ambient and
// black-body temperature) and fits gain and offset as lines over the sensor temperature. No
// widgets: the debug images are kept for the window to show.
class CalibrationHelper
{
public:
    static constexpr int kHistogramBins = 800;

    CalibrationHelper() = default;

    // Reference 0 is the ambient temperature Ta, reference 1 the black body Tbb, degrees C.
    void setReferenceTemperatures(float reference0, float reference1);
    void setShowDebug(bool show) { mShowDebug = show; }
    bool showDebug() const { return mShowDebug; }

    // Whole frames back to back, each the cols header words followed by rows x cols pixels in
    // deci-Kelvin; one point per group of mFramesPerPoint frames that shows exactly two peaks.
    void processCalibrationFrames(std::vector<quint16> frames, int cols, int rows);
    void fitCalibration();

    const std::vector<CalibrationPoint> &points() const { return mPoints; }
    float gainIntercept() const { return mGainIntercept; }
    float gainSlope() const { return mGainSlope; }
    float offsetIntercept() const { return mOffsetIntercept; }
    float offsetSlope() const { return mOffsetSlope; }

    // The last frame (median-filtered, stretched, six times enlarged) and its histogram plot, made
    // only while the debug flag is set; null before the first.
    const QImage &debugFrameImage() const { return mDebugFrame; }
    const QImage &debugHistogramImage() const { return mDebugHistogram; }

    // Counts per bin: bin b counts the pixels of value 2732 + b deci-Kelvin (0.0 to 79.9 degrees C).
    static std::vector<float> temperatureHistogram(const quint16 *pixels, size_t count);

private:
    void finishGroup(const std::vector<qint32> &sum, quint32 headerSum, int cols, int rows);
    void makeDebugImages(const std::vector<quint16> &pixels, int cols, int rows,
                         const std::vector<float> &histogram);

    float mReferences[2] = {22.0f, 35.0f};
    std::vector<CalibrationPoint> mPoints;
    float mGainIntercept = 0.0f;
    float mGainSlope = 0.0f;
    float mOffsetIntercept = 0.0f;
    float mOffsetSlope = 0.0f;
    int mFramesPerPoint = 1;
    bool mShowDebug = true;
    CalibrationPoint mCurrentPoint;
    QImage mDebugFrame;
    QImage mDebugHistogram;
};
