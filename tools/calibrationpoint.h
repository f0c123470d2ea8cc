#pragma once

// One calibration point of a kit: how its measured temperatures relate to the true ones at one
// sensor temperature (measured = gain x true + offset). Temperatures in degrees C.
struct CalibrationPoint
{
    float sensorTemp = 0.0f;
    float peakLow = 0.0f;
    float peakHigh = 0.0f;
    float gain = 0.0f;
    float offset = 0.0f;
};
