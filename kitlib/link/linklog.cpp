/*
 * Defines the "tembra.link" logging category that linklog.h declares.
 */
#include "linklog.h"

namespace libtembraqt5 {
Q_LOGGING_CATEGORY(lcLink, "tembra.link")
} // namespace libtembraqt5
