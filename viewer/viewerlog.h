#pragma once

#include <QLoggingCategory>

// The viewer's log lines: kit panels, display, recorder, LAN search, ini file; quieted with QT_LOGGING_RULES="tembra.viewer.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcViewer)

