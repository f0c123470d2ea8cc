#pragma once

#include <QLoggingCategory>

namespace libtembraqt5 {
// The protocol parser's and message builder's log lines; quieted with QT_LOGGING_RULES="tembra.protocol.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)
} // namespace libtembraqt5
