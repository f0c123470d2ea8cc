#pragma once

#include <QLoggingCategory>

// The tool windows' log lines: life detection, registers, calibration, merged view; quieted with QT_LOGGING_RULES="tembra.tools.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcTools)

