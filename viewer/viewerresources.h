#pragma once

// Registers the viewer's embedded images (":/images/": the window icon and the record button's
// two images). The viewer is a static library, so its resources exist only once this is called:
// call it in main before the application object is created. Safe to call more than once.
void initViewerResources();
