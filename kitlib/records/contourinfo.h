#pragma once

#include <QPolygonF>

namespace libtembraqt5 {

// The detected target: outline in display pixels, centroid in sensor pixels, temperatures inside.
struct ContourInfo
{
    QPolygonF polygon;
    double centroidX = 0.0;
    double centroidY = 0.0;
    double avgTemp = 0.0;
    double minTemp = 0.0;
    double maxTemp = 0.0;
    qint32 pixelCount = 0;
};

} // namespace libtembraqt5
