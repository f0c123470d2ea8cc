#pragma once

#include <opencv2/core/mat.hpp>

namespace libtembraqt5 {

// Recursive per-element smoother: slow drifts are smoothed strongly, large changes raise the
// element's error so that the estimate catches up quickly.
class TemporalPixelFilter
{
public:
    TemporalPixelFilter(int columns, int rows, float depth, float initialError, float changeGain);

    void reset(float depth, float initialError, float changeGain);
    void setDepth(float depth);
    // Sets the estimate to z (same size, 32-bit float), the errors to the initial error: the
    // next update of an unchanged input returns z instead of a fraction of it.
    void startFrom(const cv::Mat &z);
    // z: 32-bit float of the filter's size; returns the new estimate as a matrix of its own.
    cv::Mat update(const cv::Mat &z);

    const cv::Mat &estimate() const { return mEstimate; }
    const cv::Mat &error() const { return mError; }
    const cv::Mat &gain() const { return mGain; }

private:
    float mDepth;
    float mInitialError;
    cv::Mat mError;
    float mChangeGain;
    cv::Mat mEstimate;
    cv::Mat mGain;
};

} // namespace libtembraqt5
