/*
 * Smooths each element of a float matrix over successive updates: the element's error sets its
 * gain, and the size of each step feeds back into the error, so a sudden change raises the next
 * gain.
 */
#include "temporalpixelfilter.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace libtembraqt5 {

TemporalPixelFilter::TemporalPixelFilter(int columns, int rows, float depth, float initialError,
                                         float changeGain)
    : mDepth(depth),
      mInitialError(initialError),
      mError(rows, columns, CV_32FC1),
      mChangeGain(changeGain),
      mEstimate(rows, columns, CV_32FC1),
      mGain(rows, columns, CV_32FC1, cv::Scalar(0.0))
{
    // mError and mEstimate are allocated without values; reset gives them their starting contents.
    reset(depth, initialError, changeGain);
}

void TemporalPixelFilter::reset(float depth, float initialError, float changeGain)
{
    mDepth = depth;
    mInitialError = initialError;
    mChangeGain = changeGain;
    mError.setTo(cv::Scalar(static_cast<double>(initialError)));
    mEstimate.setTo(cv::Scalar(0.0));
}

void TemporalPixelFilter::setDepth(float depth)
{
    mDepth = depth;
}

void TemporalPixelFilter::startFrom(const cv::Mat &z)
{
    CV_Assert(z.type() == CV_32FC1 && z.rows == mEstimate.rows && z.cols == mEstimate.cols);
    z.copyTo(mEstimate);
    mError.setTo(cv::Scalar(static_cast<double>(mInitialError)));
}

cv::Mat TemporalPixelFilter::update(const cv::Mat &z)
{
    CV_Assert(z.type() == CV_32FC1 && z.rows == mEstimate.rows && z.cols == mEstimate.cols);
    cv::Mat out(z.rows, z.cols, CV_32FC1);
    for (int r = 0; r < z.rows; ++r) {
        const float *zr = z.ptr<float>(r);
        float *e = mError.ptr<float>(r);
        float *x = mEstimate.ptr<float>(r);
        float *k = mGain.ptr<float>(r);
        float *o = out.ptr<float>(r);
        for (int c = 0; c < z.cols; ++c) {
            // The gain lies in [0, 1) while the error and depth are positive. With error 4 and
            // depth 4 the gain is 0.5, so an estimate of 0 and an input of 10 give 5.
            const float gain = e[c] / (e[c] + mDepth);
            const float next = x[c] + gain * (zr[c] - x[c]);
            const float change = std::fabs(x[c] - next);
            // The error shrinks by the gain and grows with the step. For the example above: 0.5 *
            // 4 + 0.1 * 5 = 2.5.
            e[c] = (1.0f - gain) * e[c] + mChangeGain * change;
            x[c] = next;
            k[c] = gain;
            o[c] = next;
        }
    }
    return out;
}

} // namespace libtembraqt5
