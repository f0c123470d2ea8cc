/*
 * Gathers every processing setting of one kit into a single copyable value with a default for each
 * field, so a default-constructed config is a complete starting set. Besides plain numbers and
 * flags it embeds grouped settings (pixel filter, life detection, IFOV table, ini defaults).
 * Q_DECLARE_METATYPE lets a QVariant hold the whole struct.
 */
#pragma once

#include "ifovparameters.h"
#include "inidefaults.h"
#include "lifedetectionconfig.h"
#include "pixelfilterconfig.h"
#include "queuedvalue.h"
#include "tembraenums.h"

#include <QMetaType>

namespace libtembraqt5 {

// Every processing setting of one kit. The controller (TembraEvk) owns the master copy and sends
// it whole.
struct ThermogramProcessorConfig : QueuedValue<ThermogramProcessorConfig>
{
    int moduleVariant = 9;
    unsigned int windowMultiplier = 1;
    // The display unit starts as Celsius, and the colour palette as heated iron.
    TemperatureUnit temperatureUnit = TemperatureUnit::DEGREE_C;
    ColorPalette colorPalette = ColorPalette::HEATED_IRON;
    bool autoscale = true;
    bool removeExtremeMinMax = false;
    float percentile = 0.001f;
    // The default fixed scale runs from 21 to 36. Keep scaleMin below scaleMax when changing
    // either.
    double scaleMax = 36.0;
    double scaleMin = 21.0;
    PixelFilterConfig pixelFilter;
    StarkMode starkMode = StarkMode::STARKalone;
    bool starkEnabled = false;
    int starkParam1 = 3;
    int starkParam2 = 20;
    HistoryAverageMode historyAverageMode = HistoryAverageMode::HISTORY_AVERAGE_ROLLING;
    bool historyAverageEnabled = false;
    unsigned int historyAverageLength = 4;
    // DNN denoising is the only filter here that starts enabled. The STARK, history average and
    // temporal filter flags start off.
    bool dnnDenoise = true;
    bool reduceNetd = false;
    LifeDetectionConfig lifeDetection;
    bool temporalFilterEnabled = false;
    float temporalFilterDepth = 0.5f;
    float temporalFilterParam2 = 0.5f;
    float temporalFilterParam3 = 0.5f;
    bool testMode = false;
    bool deadPixelMode = false;
    double deadPixelDelta = 100.0;
    int targetBilateralDiameter = 7;
    int targetBilateralSigmaColor = 23;
    int targetBilateralSigmaSpace = 23;
    int targetMedianKernel = 3;
    int targetAdaptiveBlockSize = 97;
    double targetAdaptiveC = -29.0;
    double targetAreaLimit = -9.0;
    bool sseEnable = false;
    bool withWindow = false;
    bool ambientCorrection = false;
    bool dnlceEnable = false;
    float otf = 0.0f;
    float tempOffset = 0.0f;
    int testModeContourThreshold = 190;
    // Each config starts with its own copy of the default IFOV parameter table.
    IfovParameterTable ifovParameters = kDefaultIfovParameters;
    bool heatupCompensationEnabled = false;
    int heatupCompensationAlgo = 0;
    float heatupCompensationA0 = 1.5f;
    float heatupCompensationA1 = -0.05f;
    bool rawAutoscaleRange = false;
    IniDefaults iniDefaults;
    QueuedValue<ThermogramProcessorConfig>::End queuedEnd;
};

} // namespace libtembraqt5

// Q_DECLARE_METATYPE covers QVariant use. A queued connection also needs qRegisterMetaType to run
// before the type is first sent.
Q_DECLARE_METATYPE(libtembraqt5::ThermogramProcessorConfig)
