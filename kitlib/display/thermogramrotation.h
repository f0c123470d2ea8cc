#pragma once

#include <QMetaType>

namespace libtembraqt5 {

// Display rotation, clockwise; the kit panel steps it 0, 1, 2, 3, 0.
enum ThermogramRotation : qint32 { ROTATION_0 = 0, ROTATION_90 = 1, ROTATION_180 = 2, ROTATION_270 = 3 };

} // namespace libtembraqt5

Q_DECLARE_METATYPE(libtembraqt5::ThermogramRotation)
