#pragma once

#include <QString>

class QMainWindow;

// The program-wide settings of start-up, in the order the program makes them.

// The folder of the running executable, found without an application object.
QString executableFolder(const char *argv0);

// Before the application object: plug-ins and libraries are searched in the executable's own
// folder, never in whatever directory the program was started from.
void addExecutableFolderToLibraryPath(const char *argv0);

// The folder of the program's "QtGuiTembra.ini": beside the executable when the file is there,
// otherwise the user's configuration folder of the organisation "Orvane", so an installed
// program can be configured without writing next to its binary. Needs the application object.
QString programIniFolder();
QString programIniFolder(const QString &executableDir, const QString &userConfigDir);
// The user's configuration folder for this program ("Orvane" and the application's name).
QString userConfigFolder();

// After the main window exists: icon, the high-DPI attribute, the 14-pixel font, version,
// organisation and the window title.
void applyProgramSettings(QMainWindow *window);
