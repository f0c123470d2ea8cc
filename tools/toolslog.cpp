/*
 * Defines the tools' logging category, tembra.tools, used with qCDebug.
 */
#include "toolslog.h"

Q_LOGGING_CATEGORY(lcTools, "tembra.tools")

