/*
 * Turns a kit's reported defaults and register values into what the panel's controls show: the
 * gain selection, the emissivity box bound, the sensitivity factor, the signed temperature offset
 * and that box's range.
 */
#include "kitcontrolvalues.h"

#include "kitregisters.h"

#include <algorithm>

namespace libtembraqt5 {

KitControlValues controlValuesFromKitDefaults(const TembraDeviceInfo &info, bool isUnknownModule,
                                              bool noIniDefaults)
{
    KitControlValues values;
    values.gain = gainControlOfCode(info.mDefaultGain);
    values.emissivity = info.mDefaultEmissivity;
    values.emissivityMaximum = emissivityMaximumOf(info.mDefaultEmissivity);
    values.sensitivity = sensitivityOfRegisterValue(info.mDefaultSensitivity);
    // The defaults hold the offset as signed tenths already.
    values.tempOffset = info.mDefaultTempOffset / 10.0;
    values.tempOffsetRange = tempOffsetRangeOf(isUnknownModule);
    values.colorPalette = info.mColormap;
    values.filterLevel = filterLevelOfName(info.mFilterLevel);
    // With noIniDefaults set, otf stays empty, so the kit's own OTF value is left as it is.
    if (!noIniDefaults)
        values.otf = info.mDefaultOtf;
    return values;
}

GainControl gainControlOfCode(int code)
{
    // Code 0 is no step of the kit; the list shows it as factor 1.
    if (code == 0x00)
        return {false, 2, true};
    // A code found in kGainSteps selects its position as a fixed gain; the entry at index 3 gives
    // listIndex 3 with the Auto box unchecked.
    for (size_t i = 0; i < kGainSteps.size(); ++i) {
        if (kGainSteps[i].code == code)
            return {false, int(i), true};
    }
    // Any code not listed checks Auto and leaves the list as it is; isKitCode is true only when
    // the code equals kGainAuto.
    return {true, -1, code == kGainAuto};
}

int emissivityMaximumOf(int percent)
{
    return std::max(100, percent);
}

double sensitivityOfRegisterValue(int value)
{
    return value / 100.0;
}

double tempOffsetOfRegisterValue(int value)
{
    // The byte is read as two's complement, so 200 becomes -56 tenths (-5.6 degrees) and 127 gives
    // 12.7 degrees.
    const int tenths = value < 128 ? value : value - 256;
    return tenths / 10.0;
}

TempOffsetRange tempOffsetRangeOf(bool isUnknownModule)
{
    // An unknown module gets two decimals, a step of 0.05 and a range of ±6.35, half of the
    // one-decimal ±12.7 used otherwise.
    if (isUnknownModule)
        return {2, 0.05, -6.35, 6.35};
    return {1, 0.1, -12.7, 12.7};
}

} // namespace libtembraqt5
