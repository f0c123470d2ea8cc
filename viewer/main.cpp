#include "mainwindow.h"
#include "recorder.h"
#include "startup.h"

#include <QApplication>
#include <QDate>

int main(int argc, char *argv[])
{
    addExecutableFolderToLibraryPath(argc > 0 ? argv[0] : nullptr);
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    // Once per run, before the first panel reads it.
    RECORD_PATH = computeRecordPath(programIniFolder(), QDate::currentDate());
    int result = 0;
    {
        MainWindow window;
        applyProgramSettings(&window);
        window.show();
        result = app.exec();
    }
    return result;
}
