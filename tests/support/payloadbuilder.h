#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace tembratest {

// A frame payload of the given size whose word i (little-endian) is wordAt(i).
QByteArray payloadWithWords(int payloadBytes, const std::function<quint16(int)> &wordAt);

// A payload whose word i holds i, so every decoded field shows the offset it came from.
QByteArray indexPayload(int payloadBytes);

// A payload in a known layout: header words, then pixel values row by row (missing pixels are 0).
QByteArray framePayload(int payloadBytes, const std::vector<quint16> &headerWords,
                        const std::vector<quint16> &pixels);

// A payload whose every pixel is the same deci-Kelvin value and whose header carries the
// frame counter, the usual supply voltage and the die temperature.
QByteArray uniformFramePayload(int payloadBytes, quint16 deciKelvin, quint16 dieTemperature = 30315,
                               quint16 frameCounter = 1);

} // namespace tembratest
