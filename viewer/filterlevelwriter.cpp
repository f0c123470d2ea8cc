/*
 * Turns one filter level into controller calls. filterPreset picks the level's preset for the
 * controller's frame rate divider. Its register writes go out in list order, each followed by the
 * pause it names. Then come the temporal filter, pixel filter, history average and denoiser
 * settings. A setting the preset leaves unset is not sent, while the three enable flags are sent
 * for every level.
 */
#include "filterlevelwriter.h"

#include "tembraevk.h"

using namespace libtembraqt5;

void writeFilterLevel(TembraEvk &controller, FilterLevel level, const std::function<void(int ms)> &pause)
{
    const FilterPreset preset = filterPreset(level, controller.getFpsDivider());
    for (const FilterRegisterWrite &write : preset.registerWrites) {
        switch (write.reg) {
        case FilterRegister::REGISTER_20: controller.setFilterRegister20(write.on); break;
        case FilterRegister::REGISTER_25_LOW: controller.setFilterRegister25Low(write.on); break;
        case FilterRegister::REGISTER_25_HIGH: controller.setFilterRegister25High(write.on); break;
        case FilterRegister::REGISTER_D0: controller.setFilterRegisterD0(write.on); break;
        }
        // A write with no pause, or a caller with no pause function, goes straight on to the next
        // write.
        if (write.pauseAfterMs > 0 && pause)
            pause(write.pauseAfterMs);
    }
    if (preset.temporalFilterDepth)
        controller.setTemporalFilterDepth(*preset.temporalFilterDepth);
    if (preset.temporalFilterParam2)
        controller.setTemporalFilterParam2(*preset.temporalFilterParam2);
    if (preset.temporalFilterParam3)
        controller.setTemporalFilterParam3(*preset.temporalFilterParam3);
    controller.setPixelFilterEnabled(preset.pixelFilterEnabled);
    if (preset.pixelFilterType)
        controller.setPixelFilterType(*preset.pixelFilterType);
    if (preset.pixelFilterKernel)
        controller.setPixelFilterKernel(*preset.pixelFilterKernel);
    controller.setHistoryAverageEnabled(preset.historyAverageEnabled);
    if (preset.historyAverageMode)
        controller.setHistoryAverageMode(*preset.historyAverageMode);
    if (preset.historyAverageLength)
        controller.setHistoryAverageLength(*preset.historyAverageLength);
    controller.setDnnDenoiseEnabled(preset.dnnDenoiseEnabled);
}
