/*
 * Decodes a 16-bit frame payload into a Thermogram. It picks the frame layout by payload size,
 * publishes that layout as the frame geometry, and then reads little-endian 16-bit words for the
 * header row and the pixel block straight from the payload at the layout's offsets.
 */
#include "thermogram.h"

#include "framegeometry.h"
#include "framelayout.h"

namespace libtembraqt5 {

template <>
Thermogram<ushort>::Thermogram(const QByteArray &payload)
{
    const FrameLayout *layout = frameLayoutForPayloadSize(payload.size());
    if (!layout)
        return;

    FrameGeometry geometry;
    geometry.THERMOGRAM_COLS = layout->columns;
    geometry.THERMOGRAM_ROWS = layout->rows;
    geometry.LEADING_ROWS = layout->leadingRows;
    geometry.FRAME_HEADER_ROWS = 1;
    geometry.LEADING_BYTES = layout->headerOffset;
    geometry.FRAME_HEADER_BYTES = layout->headerBytes;
    geometry.FRAME_BYTES = layout->payloadBytes;
    setFrameGeometry(geometry);

    // Decoded from the layout chosen here, never from the shared geometry another kit may be changing.
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    auto word = [bytes](int at) { return ushort(bytes[at] | (bytes[at + 1] << 8)); };

    const int columns = layout->columns;
    // Holds the same value as header[0] whenever at least one header word is kept.
    firstHeaderWord = word(layout->headerOffset);
    // The header has one slot per column. Only the first min(headerBytes / 2, columns) slots are
    // filled from the payload, and the rest stay 0.
    header.assign(std::size_t(columns), 0);
    const int kept = qMin(layout->headerBytes / 2, columns);
    for (int k = 0; k < kept; ++k)
        header[std::size_t(k)] = word(layout->headerOffset + 2 * k);

    const int pixels = columns * layout->rows;
    data.resize(std::size_t(pixels));
    const uchar *src = bytes + layout->pixelOffset;
    for (int k = 0; k < pixels; ++k, src += 2)
        data[std::size_t(k)] = ushort(src[0] | (src[1] << 8));

    // On an unknown payload size the early return leaves width and height at 0 and the data empty.
    width = quint32(columns);
    height = quint32(layout->rows);
}

} // namespace libtembraqt5
