#pragma once

#include "filterpreset.h"
#include "tembradeviceinfo.h"

#include <QString>

#include <optional>

namespace libtembraqt5 {

// How the "Auto" gain box and the gain list show a kit's gain code.
struct GainControl
{
    bool isAuto = true; // the "Auto" box checked
    int listIndex = -1; // the list entry of a fixed gain; -1 leaves the list as it is
    // False for a code the kit does not define: the box shows automatic gain, but a forced
    // initialisation does not request it again when the box already shows it.
    bool isKitCode = true;

    bool operator==(const GainControl &other) const
    {
        return isAuto == other.isAuto && listIndex == other.listIndex && isKitCode == other.isKitCode;
    }
};

// The temperature-offset box: a kit of unknown module takes half the step and half the range.
struct TempOffsetRange
{
    int decimals;
    double singleStep;
    double minimum;
    double maximum;
};

// What the kit panel's (TembraEvkViewerWidget's) controls show for a kit's reported (or
// ini-replaced) defaults.
struct KitControlValues
{
    GainControl gain;
    int emissivity = 0;        // percent
    int emissivityMaximum = 0; // of the emissivity box
    double sensitivity = 0.0;  // factor
    double tempOffset = 0.0;   // degrees
    TempOffsetRange tempOffsetRange{};
    QString colorPalette;
    FilterLevel filterLevel = FilterLevel::HIGH;
    // The OTF value to write to the kit; none while the kit's own defaults stand (no ini defaults).
    std::optional<int> otf;
};

KitControlValues controlValuesFromKitDefaults(const TembraDeviceInfo &info, bool isUnknownModule,
                                              bool noIniDefaults);

// Gain code of the kit's gain register (or of its defaults) to the gain controls.
GainControl gainControlOfCode(int code);
// The emissivity box reaches 100 percent, or a kit's larger value.
int emissivityMaximumOf(int percent);
// The sensitivity factor of the register value (hundredths).
double sensitivityOfRegisterValue(int value);
// The offset in degrees of the register value, a signed byte of tenths.
double tempOffsetOfRegisterValue(int value);
TempOffsetRange tempOffsetRangeOf(bool isUnknownModule);

} // namespace libtembraqt5
