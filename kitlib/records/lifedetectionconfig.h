#pragma once

#include <QMetaType>

namespace libtembraqt5 {

// Life detection: temperatures in degrees Celsius, areas in pixels of the unenlarged frame,
// circularity 4*pi*A/P^2.
struct LifeDetectionConfig
{
    bool isEnabled = false;
    double minTemp = 28.0;
    double maxTemp = 40.0;
    bool isCheckArea = true;
    double minArea = 15.0;
    double maxArea = 300.0;
    bool isCheckCircularity = false;
    double minCircularity = 0.8;
    double maxCircularity = 0.95;
};

} // namespace libtembraqt5

Q_DECLARE_METATYPE(libtembraqt5::LifeDetectionConfig)
