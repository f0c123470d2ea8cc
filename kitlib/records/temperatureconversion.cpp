/*
 * Converts temperatures between Kelvin, Celsius, Fahrenheit and tenths of a Kelvin, and turns
 * sensor words in hundredths of a Kelvin into Celsius. convertTemperature uses one direct formula
 * for each pair of units, so it never chains through an intermediate unit. For example, 25 °C to
 * DECI_KELVIN gives 25 * 10 + 2731.5 = 2981.5. The two sensor functions do their float steps in
 * different orders, so their results can differ in the last bit.
 */
#include "temperatureconversion.h"

namespace libtembraqt5 {

double convertTemperature(double x, TemperatureUnit from, TemperatureUnit to)
{
    using U = TemperatureUnit;
    switch (from) {
    case U::KELVIN:
        switch (to) {
        case U::KELVIN: return x;
        case U::DEGREE_C: return x - 273.15;
        case U::DEGREE_F: return x * 9.0 / 5.0 - 459.67;
        case U::DECI_KELVIN: return x * 10.0;
        }
        break;
    case U::DEGREE_C:
        switch (to) {
        case U::KELVIN: return x + 273.15;
        case U::DEGREE_C: return x;
        case U::DEGREE_F: return x * 9.0 / 5.0 + 32.0;
        case U::DECI_KELVIN: return x * 10.0 + 2731.5;
        }
        break;
    case U::DEGREE_F:
        switch (to) {
        case U::KELVIN: return (x + 459.67) * 5.0 / 9.0;
        case U::DEGREE_C: return (x - 32.0) * 5.0 / 9.0;
        case U::DEGREE_F: return x;
        case U::DECI_KELVIN: return (x + 459.67) * 50.0 / 9.0;
        }
        break;
    case U::DECI_KELVIN:
        switch (to) {
        case U::KELVIN: return x / 10.0;
        case U::DEGREE_C: return x / 10.0 - 273.15;
        case U::DEGREE_F: return x / 10.0 * 9.0 / 5.0 - 459.67;
        case U::DECI_KELVIN: return x;
        }
        break;
    }
    // Reached only when `from` or `to` matches no case, for example a value cast from an
    // out-of-range integer. The input then comes back unchanged.
    return x;
}

float sensorTemperature(float centiKelvin)
{
    // Worked in float, as the heat-up step and the calibration points are.
    static const float kCelsiusAtZeroKelvin = float(convertTemperature(0.0, TemperatureUnit::KELVIN, TemperatureUnit::DEGREE_C));
    // The word is scaled first and the negative offset is added after. For 29816 this is 298.16f +
    // (-273.15f), the sum of two rounded floats. It need not match sensorWordCelsius bit for bit.
    return centiKelvin / 100.0f + kCelsiusAtZeroKelvin;
}

float sensorWordCelsius(float word)
{
    // The whole offset is subtracted in float first, and 29816 - 27315 = 2501 is exact. The
    // division then gives the float nearest to 25.01.
    return (word - 27315.0f) / 100.0f;
}

} // namespace libtembraqt5
