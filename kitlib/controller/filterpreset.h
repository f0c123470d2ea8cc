#pragma once

#include "tembraenums.h"

#include <QString>
#include <QVector>

#include <optional>

namespace libtembraqt5 {

// The noise-filter levels a kit panel (TembraEvkViewerWidget) offers.
enum class FilterLevel { NONE, LOW, HIGH };

// The kit's filter registers a level switches; register 25 has a low and a high setting.
enum class FilterRegister { REGISTER_20, REGISTER_25_LOW, REGISTER_25_HIGH, REGISTER_D0 };

struct FilterRegisterWrite
{
    FilterRegister reg;
    bool on;
    int pauseAfterMs; // how long the caller waits before the next write; 0 for no wait

    bool operator==(const FilterRegisterWrite &other) const
    {
        return reg == other.reg && on == other.on && pauseAfterMs == other.pauseAfterMs;
    }
};

// One filter level as TembraEvk operations: the register writes in their order, then the
// processing settings in the order of the fields below. A setting left empty is not touched.
struct FilterPreset
{
    QVector<FilterRegisterWrite> registerWrites;
    std::optional<float> temporalFilterDepth;
    std::optional<float> temporalFilterParam2;
    std::optional<float> temporalFilterParam3;
    bool pixelFilterEnabled = false;
    std::optional<PixelFilterType> pixelFilterType;
    std::optional<int> pixelFilterKernel;
    bool historyAverageEnabled = false;
    std::optional<HistoryAverageMode> historyAverageMode;
    std::optional<int> historyAverageLength;
    bool dnnDenoiseEnabled = false;
};

// The preset of a level at the kit's current frame-rate divider (it sets the temporal depth).
FilterPreset filterPreset(FilterLevel level, int fpsDivider);

// The temporal-filter depth for a frame-rate divider: the fewer frames, the shallower.
float temporalFilterDepthOfFpsDivider(int fpsDivider);

// The level a kit's default names exactly ("None", "Low"); any other text is the high level.
FilterLevel filterLevelOfName(const QString &name);

} // namespace libtembraqt5
