/*
 * Defines the protocol log category "tembra.protocol" declared in the header.
 */
#include "protocollog.h"

namespace libtembraqt5 {
Q_LOGGING_CATEGORY(lcProtocol, "tembra.protocol")
} // namespace libtembraqt5
