#pragma once

#include <QLoggingCategory>

namespace tembrasim {
// The software kit's own log lines (its clients, not the parser it shares with the viewer);
// quieted with QT_LOGGING_RULES="tembra.simulator.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcSimulator)
} // namespace tembrasim
