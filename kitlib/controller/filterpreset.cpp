/*
 * Builds the filter preset of each level from a fixed list of register writes, in order. Every
 * level except none also gets temporal-filter settings that depend on the frame-rate divider.
 * Level names from the kit defaults map to levels here too.
 */
#include "filterpreset.h"

namespace libtembraqt5 {

FilterPreset filterPreset(FilterLevel level, int fpsDivider)
{
    FilterPreset preset;
    switch (level) {
    case FilterLevel::NONE:
        // No level switches registers 25 (low setting), 20 and D0 off, with no pauses between the
        // writes.
        preset.registerWrites = {{FilterRegister::REGISTER_25_LOW, false, 0},
                                 {FilterRegister::REGISTER_20, false, 0},
                                 {FilterRegister::REGISTER_D0, false, 0}};
        break;
    case FilterLevel::LOW:
        // Low writes register 20 first and pauses 20 ms after it and after register 25, before
        // switching D0 on.
        preset.registerWrites = {{FilterRegister::REGISTER_20, true, 20},
                                 {FilterRegister::REGISTER_25_LOW, true, 20},
                                 {FilterRegister::REGISTER_D0, true, 0}};
        break;
    case FilterLevel::HIGH:
        // Unlike the low level, the high level switches register D0 off and the denoiser on.
        preset.registerWrites = {{FilterRegister::REGISTER_25_HIGH, true, 0},
                                 {FilterRegister::REGISTER_20, true, 0},
                                 {FilterRegister::REGISTER_D0, false, 0}};
        // Only the high level fills in the pixel-filter and history-average settings; other levels
        // leave them empty, so they are not touched.
        preset.pixelFilterType = PixelFilterType::PIXEL_FILTER_SIDE_WINDOW_BILATERAL;
        preset.pixelFilterKernel = 1;
        preset.historyAverageMode = HistoryAverageMode::HISTORY_AVERAGE_ROLLING;
        preset.historyAverageLength = 4;
        preset.dnnDenoiseEnabled = true;
        break;
    }
    // For example, low at divider 2 gets depth 8 and both parameters 0.5, while none leaves all
    // three empty.
    if (level != FilterLevel::NONE) {
        preset.temporalFilterDepth = temporalFilterDepthOfFpsDivider(fpsDivider);
        preset.temporalFilterParam2 = 0.5f;
        preset.temporalFilterParam3 = 0.5f;
    }
    return preset;
}

float temporalFilterDepthOfFpsDivider(int fpsDivider)
{
    switch (fpsDivider) {
    case 1: return 12.0f;
    case 2: return 8.0f;
    case 3: return 6.0f;
    case 4: return 4.0f;
    // Any divider outside 1..4, including zero or a negative one, gets the shallowest depth, 2.
    default: return 2.0f;
    }
}

FilterLevel filterLevelOfName(const QString &name)
{
    // The comparison is case-sensitive, so "none" or "low" yields the high level.
    if (name == QLatin1String("None"))
        return FilterLevel::NONE;
    if (name == QLatin1String("Low"))
        return FilterLevel::LOW;
    return FilterLevel::HIGH;
}

} // namespace libtembraqt5
