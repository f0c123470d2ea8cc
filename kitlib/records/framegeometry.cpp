/*
 * Keeps one process-wide FrameGeometry behind a mutex. The setter replaces it and the getter
 * returns a copy, both under the lock, so a reader never sees a half-written record.
 */
#include "framegeometry.h"

#include <mutex>

namespace libtembraqt5 {

namespace {
std::mutex &geometryMutex()
{
    static std::mutex mutex;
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
    std::lock_guard<std::mutex> lock(geometryMutex());
    geometryStore() = geometry;
}

FrameGeometry frameGeometry()
{
    std::lock_guard<std::mutex> lock(geometryMutex());
    return geometryStore();
}

} // namespace libtembraqt5
