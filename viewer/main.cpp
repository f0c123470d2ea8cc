#include "mainwindow.h"
#include "recorder.h"
#include "startup.h"
#include "viewerresources.h"

#include <QApplication>

#include <opencv2/core.hpp>

namespace {
// Every kit already processes in a thread of its own; the image library's own worker pool only
// spins beside them. Four 160 x 120 kits at 10 fps, denoiser and recording on (bench_fourkits,
// Release, 8 cores): default threading 1.10 CPU seconds per second, GUI lag p99 15.8 ms, max
// 54 ms; one thread 0.81 CPU seconds per second, p99 11.4 ms, max 20 ms; no frame lost in either.
constexpr int kOpenCvThreads = 1;
} // namespace

int main(int argc, char *argv[])
{
    cv::setNumThreads(kOpenCvThreads);
    addExecutableFolderToLibraryPath(argc > 0 ? argv[0] : nullptr);
    initViewerResources();
    QApplication app(argc, argv);
    // Once per run, before the first panel reads it.
    initRecordPath();
    int result = 0;
    {
        MainWindow window;
        applyProgramSettings(&window);
        window.show();
        result = app.exec();
    }
    return result;
}
