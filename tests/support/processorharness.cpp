/*
 * Drives a ThermogramProcessor synchronously in tests. capturingProcessor puts a new processor
 * into the continuous-capture state. resultsOf connects to resultReady, feeds one frame and
 * collects what was emitted. resultOf insists on exactly one result.
 */
#include "processorharness.h"

#include <QObject>

namespace tembratest {

using namespace libtembraqt5;

std::unique_ptr<ThermogramProcessor> capturingProcessor(const ThermogramProcessorConfig &config)
{
    auto processor = std::make_unique<ThermogramProcessor>(config);
    processor->handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    return processor;
}

QList<ThermogramProcessorResult> resultsOf(ThermogramProcessor &processor, const Thermogram<ushort> &frame,
                                           const QByteArray &raw)
{
    QList<ThermogramProcessorResult> results;
    // The processor emits from the calling thread, so the results are in before this returns.
    const auto connection = QObject::connect(&processor, &ThermogramProcessor::resultReady,
                                             [&results](const ThermogramProcessorResult &r) { results.append(r); });
    processor.processNewThermogram(raw, frame);
    // Disconnecting before returning keeps the lambda, which holds a reference to the local list,
    // from firing once that list is gone.
    QObject::disconnect(connection);
    return results;
}

ThermogramProcessorResult resultOf(ThermogramProcessor &processor, const Thermogram<ushort> &frame)
{
    const QList<ThermogramProcessorResult> results = resultsOf(processor, frame);
    if (results.size() != 1)
        qFatal("expected one result, got %d", int(results.size()));
    return results.first();
}

} // namespace tembratest
