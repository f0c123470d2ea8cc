/*
 * Builds the name tables of all six named enumerations and gives each temperature unit its display
 * symbol.
 */
#include "tembraenums.h"

namespace libtembraqt5 {

void initializeEnumNames()
{
    TemperatureUnitNames::initializeNames();
    ColorPaletteNames::initializeNames();
    PixelFilterTypeNames::initializeNames();
    StarkModeNames::initializeNames();
    HistoryAverageModeNames::initializeNames();
    EvkCommandNames::initializeNames();
}

const char *temperatureUnitSymbol(TemperatureUnit unit)
{
    switch (unit) {
    case TemperatureUnit::KELVIN:
        return "K";
    case TemperatureUnit::DEGREE_C:
        // The literal is split so that the C is not read as a further hex digit of the escape.
        return "\xC2\xB0" "C";
    case TemperatureUnit::DEGREE_F:
        return "\xC2\xB0" "F";
    case TemperatureUnit::DECI_KELVIN:
        return "dK";
    }
    // Reached only for a value outside the four units, such as one cast from an integer.
    return "";
}

} // namespace libtembraqt5
