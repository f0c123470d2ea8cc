#pragma once

#include <QLoggingCategory>

namespace libtembraqt5 {
// The serial and TCP transports' log lines; quieted with QT_LOGGING_RULES="tembra.link.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcLink)
} // namespace libtembraqt5
