#pragma once

#include "framelayout.h"

#include <QByteArray>

namespace libtembraqt5 {

// Some kits stream bare 80 x 62 frames over TCP: the header row and the pixel rows, without the
// message framing and without the leading row. This cuts such a stream into frames, whatever
// the chunking, and wraps each one as a complete frame message for the parser.
class BareFrameWrapper
{
public:
    // The leading row the bare stream leaves out, and the header row and pixel rows it sends.
    static constexpr int kLeadingBytes = kLayout80x62.headerOffset;
    static constexpr int kFrameBytes = kLayout80x62.payloadBytes - kLeadingBytes;

    // Takes the next chunk; returns the messages of every frame it completes (possibly none).
    QByteArray wrap(const QByteArray &chunk);

    // Drops a partial frame, for a new connection or a change of stream kind.
    void reset();

    int pendingBytes() const { return mPending.size(); }

    // "#2808GFRA", 160 '0' bytes in place of the leading row, the frame, "XXXX".
    static QByteArray frameMessage(const QByteArray &frame);

private:
    QByteArray mPending;
};

} // namespace libtembraqt5
