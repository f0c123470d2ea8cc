#pragma once

#include <QList>
#include <QPoint>

namespace libtembraqt5 {

// Dead pixels of one frame, x = column, y = row, in the order found.
struct DeadPixelInfo
{
    bool mode = false;
    qint32 count = 0;
    QList<QPoint> points;
};

} // namespace libtembraqt5
