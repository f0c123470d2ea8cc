#pragma once

#include "calibrationhelper.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class PanoramicImageLabel;
class TembraEvkViewerWidget;

// One view slot of the calibration window: the kit panel that asked for it (kept, never used
// here), the tile that holds the kit's last payload, and the slot's own peak search and fits.
struct CalibrationView
{
    int slot = 0;
    TembraEvkViewerWidget *panel = nullptr;
    PanoramicImageLabel *label = nullptr;
    std::vector<quint16> samples;
    std::unique_ptr<CalibrationHelper> calibrator;
};
