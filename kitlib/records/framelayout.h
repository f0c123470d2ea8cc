#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace libtembraqt5 {

// One of the four frame payload layouts; the payload size alone selects it.
struct FrameLayout
{
    int payloadBytes;
    int columns;
    int rows;
    int leadingRows;
    int headerOffset;  // bytes before the header row
    int headerBytes;   // bytes of the header row
    int pixelOffset;   // headerOffset + headerBytes
    int headerWordsKept;
};

// The layout for a payload of this many bytes, or nullptr for any other size.
const FrameLayout *frameLayoutForPayloadSize(int payloadBytes);

// The little-endian word whose low byte is at byteIndex; 0 where either byte lies outside the payload.
quint16 readUShortLE(const QByteArray &payload, int byteIndex);

} // namespace libtembraqt5
