#pragma once

#include <QLoggingCategory>

namespace libtembraqt5 {
// The kit controller's log lines: commands, pacing, settings, results; quieted with QT_LOGGING_RULES="tembra.controller.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcController)
} // namespace libtembraqt5
