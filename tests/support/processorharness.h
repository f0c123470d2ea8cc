#pragma once

#include "thermogram.h"
#include "thermogramprocessor.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace tembratest {

// A processor with the given settings in the continuous-capture state, as a streaming kit leaves it.
std::unique_ptr<libtembraqt5::ThermogramProcessor>
capturingProcessor(const libtembraqt5::ThermogramProcessorConfig &config);

// Runs one frame through the processor in this thread; the results it emitted, in order.
QList<libtembraqt5::ThermogramProcessorResult> resultsOf(libtembraqt5::ThermogramProcessor &processor,
                                                         const libtembraqt5::Thermogram<ushort> &frame,
                                                         const QByteArray &raw = QByteArray("raw"));

// The one result of one frame; ends the test run when the processor emitted none or several.
libtembraqt5::ThermogramProcessorResult resultOf(libtembraqt5::ThermogramProcessor &processor,
                                                 const libtembraqt5::Thermogram<ushort> &frame);

} // namespace tembratest
