/*
 * Builds a processed-frame result from the processor's outputs. It flattens the grouped
 * ContourInfo and DeadPixelInfo into the result's own fields. Parameters taken by value are moved
 * into place, and the two images are copied from const references.
 */
#include "thermogramprocessorresult.h"

#include <utility>

namespace libtembraqt5 {

// contourInfo and deadPixelInfo are taken by value, so their polygon and point list can be moved
// out and not copied. The initializers follow the header's declaration order, which is the order
// C++ runs them in.
ThermogramProcessorResult::ThermogramProcessorResult(
    const QImage &image_, double scaleMin_, double scaleMax_, double frameMin_, double frameMax_,
    double frameMean_, bool autoscale_, bool testMode_, DeadPixelInfo deadPixelInfo, QByteArray rawData_,
    Thermogram<float> thermogram_, quint32 windowMultiplier_, TemperatureUnit temperatureUnit_,
    const QImage &lifeDetectionImage_, std::vector<LifeRegion> lifeRegions_, double roiMean_,
    ContourInfo contourInfo)
    : image(image_),
      scaleMin(scaleMin_),
      scaleMax(scaleMax_),
      frameMin(frameMin_),
      frameMax(frameMax_),
      frameMean(frameMean_),
      autoscale(autoscale_),
      testMode(testMode_),
      rawData(std::move(rawData_)),
      thermogram(std::move(thermogram_)),
      windowMultiplier(windowMultiplier_),
      temperatureUnit(temperatureUnit_),
      lifeDetectionImage(lifeDetectionImage_),
      lifeRegions(std::move(lifeRegions_)),
      roiMean(roiMean_),
      contour(std::move(contourInfo.polygon)),
      centroidX(contourInfo.centroidX),
      centroidY(contourInfo.centroidY),
      contourAvgTemp(contourInfo.avgTemp),
      contourMinTemp(contourInfo.minTemp),
      contourMaxTemp(contourInfo.maxTemp),
      contourPixelCount(contourInfo.pixelCount),
      deadPixelMode(deadPixelInfo.mode),
      deadPixelCount(deadPixelInfo.count),
      deadPixels(std::move(deadPixelInfo.points))
{
}

} // namespace libtembraqt5
