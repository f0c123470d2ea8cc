/*
 * Defines the viewer's logging category, named "tembra.viewer", which viewerlog.h declares.
 */
#include "viewerlog.h"

Q_LOGGING_CATEGORY(lcViewer, "tembra.viewer")

