#pragma once

#include <QString>

class QMainWindow;

// The program-wide settings of start-up, in the order the program makes them.

// The folder of the running executable, found without an application object.
QString executableFolder(const char *argv0);

// Before the application object: plug-ins and libraries are searched in the executable's own
// folder, never in whatever directory the program was started from.
void addExecutableFolderToLibraryPath(const char *argv0);

// After the main window exists: icon, the high-DPI attribute, the 14-pixel font, version,
// organisation and the window title.
void applyProgramSettings(QMainWindow *window);
