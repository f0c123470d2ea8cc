/*
 * Builds thermograms directly and runs them through a real processor for tests of processing
 * output. makeThermogram fills the pixel data row by row from a callback. processedResult relies
 * on the harness for a processor that is already capturing and for the list of results it emitted
 * for one frame.
 */
#include "processedresult.h"

#include "metatypes.h"
#include "processorharness.h"

namespace tembratest {

using namespace libtembraqt5;

Thermogram<ushort> makeThermogram(int width, int height, const std::function<ushort(int c, int r)> &pixelAt,
                                  const std::vector<ushort> &headerWords)
{
    Thermogram<ushort> thermogram;
    thermogram.width = static_cast<quint32>(width);
    thermogram.height = static_cast<quint32>(height);
    thermogram.data.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            thermogram.data.push_back(pixelAt(c, r));
    thermogram.header = headerWords;
    // A header shorter than one row is padded with zeros up to the width; a longer header is kept
    // whole.
    if (thermogram.header.size() < static_cast<size_t>(width))
        thermogram.header.resize(static_cast<size_t>(width), 0);
    thermogram.firstHeaderWord = thermogram.header.empty() ? 0 : thermogram.header.front();
    return thermogram;
}

ThermogramProcessorResult processedResult(const Thermogram<ushort> &thermogram, const ThermogramProcessorConfig &config)
{
    registerTembraMetaTypes();
    const auto processor = capturingProcessor(config);
    const QList<ThermogramProcessorResult> results = resultsOf(*processor, thermogram, QByteArray());
    // With no result emitted, a default-constructed one is returned; with several, the last one
    // counts.
    return results.isEmpty() ? ThermogramProcessorResult() : results.last();
}

ThermogramProcessorConfig displayTestConfig(unsigned int windowMultiplier, TemperatureUnit unit)
{
    ThermogramProcessorConfig config;
    config.windowMultiplier = windowMultiplier;
    config.temperatureUnit = unit;
    config.dnnDenoise = false;
    return config;
}

} // namespace tembratest
