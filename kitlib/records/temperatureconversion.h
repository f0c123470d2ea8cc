#pragma once

#include "tembraenums.h"

#include <cstddef>

namespace libtembraqt5 {

// Converts a temperature between the four units; an unknown source unit returns x unchanged.
double convertTemperature(double x, TemperatureUnit from, TemperatureUnit to);

// The frame header word that carries the sensor temperature, in hundredths of a Kelvin.
constexpr std::size_t kSensorTemperatureWord = 2;

// Degrees Celsius of a sensor temperature word, or of a mean of such words.
float sensorTemperature(float centiKelvin);

// Degrees Celsius of a sensor temperature word as the record files and the display show it: the
// whole centi-Kelvin offset comes off first, so a word of 29816 reads exactly 25.01.
float sensorWordCelsius(float word);

} // namespace libtembraqt5
