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

// The four layouts: 80 x 62, 160 x 120 (the Quarvel board), and 50 x 50 with a long or a short
// leading block (the short one is the Vantrel board).
inline constexpr FrameLayout kLayout80x62{10240, 80, 62, 1, 160, 160, 320, 80};
inline constexpr FrameLayout kLayout160x120{39680, 160, 120, 3, 960, 320, 1280, 160};
inline constexpr FrameLayout kLayout50x50Long{5320, 50, 50, 1, 160, 160, 320, 50};
inline constexpr FrameLayout kLayout50x50{5200, 50, 50, 1, 100, 100, 200, 50};

// The layout for a payload of this many bytes, or nullptr for any other size.
const FrameLayout *frameLayoutForPayloadSize(int payloadBytes);

// The little-endian word whose low byte is at byteIndex; 0 where either byte lies outside the payload.
quint16 readUShortLE(const QByteArray &payload, int byteIndex);

} // namespace libtembraqt5
