#include "metatypes.h"

#include "iniparameters.h"
#include "lifedetectionconfig.h"
#include "tembraenums.h"
#include "thermogram.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"
#include "thermogramrotation.h"

#include <QMetaType>
#include <QtGlobal>

#include <cstdint>

// The library is static: its resources exist only where something refers to them. The
// registration macro names a global function, so it cannot be used inside our namespace.
static void initKitResources()
{
    Q_INIT_RESOURCE(tembrakit);
}

namespace libtembraqt5 {

void registerTembraMetaTypes()
{
    initKitResources();
    initializeEnumNames();
    qRegisterMetaType<TembraEvkState>("libtembraqt5::TembraEvkState");
    qRegisterMetaType<TembraEvkState>("TembraEvkState");
    qRegisterMetaType<TemperatureUnit>("libtembraqt5::TemperatureUnit");
    qRegisterMetaType<ColorPalette>("libtembraqt5::ColorPalette");
    qRegisterMetaType<EvkCommand>("libtembraqt5::EvkCommand");
    qRegisterMetaType<Thermogram<ushort>>("libtembraqt5::Thermogram<ushort>");
    qRegisterMetaType<Thermogram<float>>("libtembraqt5::Thermogram<float>");
    qRegisterMetaType<ThermogramProcessorConfig>("libtembraqt5::ThermogramProcessorConfig");
    qRegisterMetaType<ThermogramProcessorResult>("libtembraqt5::ThermogramProcessorResult");
    qRegisterMetaType<ThermogramRotation>("libtembraqt5::ThermogramRotation");
    qRegisterMetaType<LifeDetectionConfig>("libtembraqt5::LifeDetectionConfig");
    qRegisterMetaType<IniParameters>("IniParameters");
    qRegisterMetaType<IniParameters>("libtembraqt5::IniParameters");
    // The controller's register-read signal spells its argument this way.
    qRegisterMetaType<uint8_t>("uint8_t");
}

} // namespace libtembraqt5
