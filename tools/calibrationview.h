#pragma once

#include "calibrationhelper.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class PanoramicImageLabel;

// One view slot of the calibration window (ProductCalibrationWidget): the tile
// (PanoramicImageLabel) that holds the kit's last payload, and the slot's own peak search and fits.
struct CalibrationView
{
    int slot = 0;
    PanoramicImageLabel *label = nullptr;
    std::vector<quint16> samples;
    std::unique_ptr<CalibrationHelper> calibrator;
};
