#include "logcapture.h"

#include <atomic>

namespace tembratest {

namespace {
std::atomic<LogCapture *> gActive{nullptr};
}

LogCapture::LogCapture()
{
    mOuter = gActive.exchange(this);
    mPrevious = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(mPrevious);
    gActive.store(mOuter);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (LogCapture *self = gActive.load()) {
        QMutexLocker lock(&self->mMutex);
        self->mLines.append(message);
    }
    if (type == QtFatalMsg)
        abort();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mMutex);
    return mLines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&mMutex);
    int n = 0;
    for (const QString &line : mLines) {
        if (line.contains(text))
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mMutex);
    mLines.clear();
}

} // namespace tembratest
