/*
 * Defines lcController under the category name tembra.controller.
 */
#include "controllerlog.h"

namespace libtembraqt5 {
Q_LOGGING_CATEGORY(lcController, "tembra.controller")
} // namespace libtembraqt5
