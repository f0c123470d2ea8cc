#pragma once

#include "tembraenums.h"

namespace libtembraqt5 {

// Converts a temperature between the four units; an unknown source unit returns x unchanged.
double convertTemperature(double x, TemperatureUnit from, TemperatureUnit to);

} // namespace libtembraqt5
