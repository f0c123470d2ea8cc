/*
 * Declares the library's enumerations and gives each scoped one a NamedEnumTraits table, through
 * which NamedEnum converts between values and names, with an alias per enumeration at the end.
 * Each table lists values and declaration texts in the same order, and count equals both lengths.
 * The texts are what valueOf matches and what nameOf returns, cut at the first '=' or blank.
 * TembraEvkState is a plain enumeration and has no table. The Q_DECLARE_METATYPE lines make the
 * types known to Qt's meta-type system.
 */
#pragma once

#include "namedenum.h"

#include <QMetaType>

namespace libtembraqt5 {

// Explicit values, which the declaration texts of the traits table repeat after '='.
enum class TemperatureUnit : qint32 { KELVIN = 0, DEGREE_C = 1, DEGREE_F = 2, DECI_KELVIN = 3 };

// Values follow declaration order, starting from 0.
enum class ColorPalette : qint32 {
    INFERNO, HEATED_IRON, BLACK_BODY, PLASMA, COOLWARM, IRON_GLOW,
    GRAYSCALE, BONE, BEZIER, OCEAN, RAINBOW, SUMMER
};

enum class PixelFilterType : qint32 {
    PIXEL_FILTER_MEDIAN, PIXEL_FILTER_MEAN, PIXEL_FILTER_SIDE_WINDOW_MEDIAN, PIXEL_FILTER_SIDE_WINDOW_BILATERAL
};

enum class StarkMode : qint32 { STARKalone, BGSmoothSTARK };

enum class HistoryAverageMode : qint32 { HISTORY_AVERAGE_ROLLING, HISTORY_AVERAGE_STANDARD };

// The four-letter command words of the kit protocol.
enum class EvkCommand : qint32 {
    // The traits table lists the same words in the same order, and the parser looks up a received
    // command by name there.
    WREG, RREG, WRSE, RRSE, RRAL, WEEP, REEP, WFLA, RFLA, GFRA, GFAV,
    GFRC, WCAL, SFMO, SCMO, CCAP, DACA, TEST, SERR, FTES, OVEN, HOST
};

// A kit's state; a plain enumeration that travels between threads.
enum TembraEvkState : qint32 { DISCONNECTED = 0, CONNECTED_IDLE = 1, GETTING_SINGLE = 2, GETTING_CONTINUOUS = 3 };

template <>
struct NamedEnumTraits<TemperatureUnit>
{
    using T = TemperatureUnit;
    // count sizes both arrays, so an enumerator missing here has no name and valueOf cannot
    // produce it.
    static constexpr std::size_t count = 4;
    static constexpr T values[count] = {T::KELVIN, T::DEGREE_C, T::DEGREE_F, T::DECI_KELVIN};
    // The lookup ignores the text after the name, so "DEGREE_C = 1" matches "DEGREE_C" only.
    static constexpr const char *declarations[count] = {"KELVIN = 0", "DEGREE_C = 1", "DEGREE_F = 2",
                                                        "DECI_KELVIN = 3"};
};

template <>
struct NamedEnumTraits<ColorPalette>
{
    using T = ColorPalette;
    static constexpr std::size_t count = 12;
    // Position i of values and of declarations describe the same enumerator.
    static constexpr T values[count] = {T::INFERNO,   T::HEATED_IRON, T::BLACK_BODY, T::PLASMA,
                                        T::COOLWARM,  T::IRON_GLOW,   T::GRAYSCALE,  T::BONE,
                                        T::BEZIER,    T::OCEAN,       T::RAINBOW,    T::SUMMER};
    static constexpr const char *declarations[count] = {"INFERNO",   "HEATED_IRON", "BLACK_BODY", "PLASMA",
                                                        "COOLWARM",  "IRON_GLOW",   "GRAYSCALE",  "BONE",
                                                        "BEZIER",    "OCEAN",       "RAINBOW",    "SUMMER"};
};

template <>
struct NamedEnumTraits<PixelFilterType>
{
    using T = PixelFilterType;
    static constexpr std::size_t count = 4;
    static constexpr T values[count] = {T::PIXEL_FILTER_MEDIAN, T::PIXEL_FILTER_MEAN,
                                        T::PIXEL_FILTER_SIDE_WINDOW_MEDIAN, T::PIXEL_FILTER_SIDE_WINDOW_BILATERAL};
    static constexpr const char *declarations[count] = {"PIXEL_FILTER_MEDIAN", "PIXEL_FILTER_MEAN",
                                                        "PIXEL_FILTER_SIDE_WINDOW_MEDIAN",
                                                        "PIXEL_FILTER_SIDE_WINDOW_BILATERAL"};
};

template <>
struct NamedEnumTraits<StarkMode>
{
    using T = StarkMode;
    static constexpr std::size_t count = 2;
    static constexpr T values[count] = {T::STARKalone, T::BGSmoothSTARK};
    static constexpr const char *declarations[count] = {"STARKalone", "BGSmoothSTARK"};
};

template <>
struct NamedEnumTraits<HistoryAverageMode>
{
    using T = HistoryAverageMode;
    static constexpr std::size_t count = 2;
    static constexpr T values[count] = {T::HISTORY_AVERAGE_ROLLING, T::HISTORY_AVERAGE_STANDARD};
    static constexpr const char *declarations[count] = {"HISTORY_AVERAGE_ROLLING", "HISTORY_AVERAGE_STANDARD"};
};

template <>
struct NamedEnumTraits<EvkCommand>
{
    using T = EvkCommand;
    // There are 22 commands, and valueOf tries them in this order, each as an exact match.
    static constexpr std::size_t count = 22;
    static constexpr T values[count] = {T::WREG, T::RREG, T::WRSE, T::RRSE, T::RRAL, T::WEEP, T::REEP, T::WFLA,
                                        T::RFLA, T::GFRA, T::GFAV, T::GFRC, T::WCAL, T::SFMO, T::SCMO, T::CCAP,
                                        T::DACA, T::TEST, T::SERR, T::FTES, T::OVEN, T::HOST};
    // A received COMMAND field must equal one of these texts exactly, in upper case, or the parser
    // drops the message.
    static constexpr const char *declarations[count] = {"WREG", "RREG", "WRSE", "RRSE", "RRAL", "WEEP",
                                                        "REEP", "WFLA", "RFLA", "GFRA", "GFAV", "GFRC",
                                                        "WCAL", "SFMO", "SCMO", "CCAP", "DACA", "TEST",
                                                        "SERR", "FTES", "OVEN", "HOST"};
};

using TemperatureUnitNames = NamedEnum<TemperatureUnit>;
using ColorPaletteNames = NamedEnum<ColorPalette>;
using PixelFilterTypeNames = NamedEnum<PixelFilterType>;
using StarkModeNames = NamedEnum<StarkMode>;
using HistoryAverageModeNames = NamedEnum<HistoryAverageMode>;
using EvkCommandNames = NamedEnum<EvkCommand>;

// Builds every name table; called once at start-up before worker threads exist.
void initializeEnumNames();

// The unit's symbol as UTF-8 text: "K", "°C", "°F", "dK".
const char *temperatureUnitSymbol(TemperatureUnit unit);

} // namespace libtembraqt5

// Lets these types be held in QVariant and registered as meta-types.
Q_DECLARE_METATYPE(libtembraqt5::TemperatureUnit)
Q_DECLARE_METATYPE(libtembraqt5::ColorPalette)
Q_DECLARE_METATYPE(libtembraqt5::EvkCommand)
Q_DECLARE_METATYPE(libtembraqt5::TembraEvkState)
