/*
 * Wraps Q_INIT_RESOURCE so the library's "resources" collection can be registered from outside it.
 */
#include "viewerresources.h"

#include <QtGlobal>

void initViewerResources()
{
    Q_INIT_RESOURCE(resources);
}
