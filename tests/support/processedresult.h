#pragma once

#include "thermogram.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace tembratest {

// A 16-bit frame of the given size, pixel (c, r) = pixelAt(c, r) in deci-Kelvin, with the given
// header words (padded with 0 to the width), built without touching the frame geometry.
libtembraqt5::Thermogram<ushort> makeThermogram(int width, int height,
                                                const std::function<ushort(int c, int r)> &pixelAt,
                                                const std::vector<ushort> &headerWords = {});

// The result the real processor makes of one frame with the given settings, on a fresh processor
// in the continuous-capture state. The denoiser follows config.dnnDenoise.
libtembraqt5::ThermogramProcessorResult processedResult(const libtembraqt5::Thermogram<ushort> &thermogram,
                                                        const libtembraqt5::ThermogramProcessorConfig &config);

// Settings for display tests: the given multiplier and unit, automatic scaling, no denoiser.
libtembraqt5::ThermogramProcessorConfig displayTestConfig(unsigned int windowMultiplier,
                                                          libtembraqt5::TemperatureUnit unit
                                                          = libtembraqt5::TemperatureUnit::DEGREE_C);

} // namespace tembratest
