#include "framegeometry.h"

#include <QMutex>
#include <QMutexLocker>

namespace libtembraqt5 {

namespace {
QMutex &geometryMutex()
{
    static QMutex mutex;
    return mutex;
}
FrameGeometry &geometryStore()
{
    static FrameGeometry geometry;
    return geometry;
}
} // namespace

void setFrameGeometry(const FrameGeometry &geometry)
{
    QMutexLocker lock(&geometryMutex());
    geometryStore() = geometry;
}

FrameGeometry frameGeometry()
{
    QMutexLocker lock(&geometryMutex());
    return geometryStore();
}

} // namespace libtembraqt5
