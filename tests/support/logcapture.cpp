#include "logcapture.h"

#include <mutex>

namespace tembratest {

namespace {
// Guards the active capture and every capture's lines. One lock for both, held while a line is
// appended, so a capture ends only once no thread is still writing into it.
std::mutex gMutex;
LogCapture *gActive = nullptr;
}

LogCapture::LogCapture()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        mOuter = gActive;
        gActive = this;
    }
    mPrevious = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(mPrevious);
    std::lock_guard<std::mutex> lock(gMutex);
    gActive = mOuter;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gActive)
            gActive->mLines.append(message);
    }
    if (type == QtFatalMsg)
        abort();
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return mLines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    std::lock_guard<std::mutex> lock(gMutex);
    int n = 0;
    for (const QString &line : mLines) {
        if (line.contains(text))
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(gMutex);
    mLines.clear();
}

} // namespace tembratest
