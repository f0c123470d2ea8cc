/*
 * Defines the processing log category that its header declares.
 */
#include "processinglog.h"

namespace libtembraqt5 {
Q_LOGGING_CATEGORY(lcProcessing, "tembra.processing")
} // namespace libtembraqt5
