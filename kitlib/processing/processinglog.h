#pragma once

#include <QLoggingCategory>

namespace libtembraqt5 {
// The frame processor's and its filters' log lines; quieted with QT_LOGGING_RULES="tembra.processing.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcProcessing)
} // namespace libtembraqt5
