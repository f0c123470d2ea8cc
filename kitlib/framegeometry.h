#pragma once

namespace libtembraqt5 {

// Layout of the most recently parsed frame of any kit; set and read as one record.
struct FrameGeometry
{
    int THERMOGRAM_COLS = 80;
    int THERMOGRAM_ROWS = 62;
    int LEADING_ROWS = 1;
    int FRAME_HEADER_ROWS = 1;
    int LEADING_BYTES = 160;
    int FRAME_HEADER_BYTES = 160;
    int FRAME_BYTES = 10240;
};

void setFrameGeometry(const FrameGeometry &geometry);
FrameGeometry frameGeometry();

} // namespace libtembraqt5
