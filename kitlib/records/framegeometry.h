#pragma once

#include "framelayout.h"

namespace libtembraqt5 {

// Layout of the most recently parsed frame of any kit; set and read as one record.
struct FrameGeometry
{
    // Until a frame arrives: the 80 x 62 layout.
    int THERMOGRAM_COLS = kLayout80x62.columns;
    int THERMOGRAM_ROWS = kLayout80x62.rows;
    int LEADING_ROWS = kLayout80x62.leadingRows;
    int FRAME_HEADER_ROWS = kLayout80x62.headerBytes / (2 * kLayout80x62.columns);
    int LEADING_BYTES = kLayout80x62.headerOffset;
    int FRAME_HEADER_BYTES = kLayout80x62.headerBytes;
    int FRAME_BYTES = kLayout80x62.payloadBytes;
};

void setFrameGeometry(const FrameGeometry &geometry);
FrameGeometry frameGeometry();

} // namespace libtembraqt5
