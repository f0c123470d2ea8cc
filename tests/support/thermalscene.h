#pragma once

#include <opencv2/core/mat.hpp>

namespace tembratest {

// A deci-Kelvin frame (32-bit float, whole values): a background gradient from 2900 to 3100 dK,
// a warm disc at 3250 dK and Gaussian noise of 3 dK from a fixed seed. The noise-free frame goes
// to clean when given.
cv::Mat noisyThermalScene(int rows, int cols, cv::Mat *clean = nullptr);

// Root mean square difference of two frames of the same size, over the non-zero pixels of mask
// when one is given.
double rmse(const cv::Mat &a, const cv::Mat &b, const cv::Mat &mask = cv::Mat());

// 8-bit mask of the pixels whose 5 x 5 neighbourhood in clean spans less than 20 dK: away from
// the disc's edge, where no denoiser can tell a one-pixel step of the outline from noise.
cv::Mat awayFromEdges(const cv::Mat &clean);

} // namespace tembratest
