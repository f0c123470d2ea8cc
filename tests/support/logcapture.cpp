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

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogCapture *self = gActive.load()) {
        QMutexLocker lock(&self->mMutex);
        self->mLines.append(Line{type, QString::fromLatin1(context.category), message});
    }
    if (type == QtFatalMsg)
        abort();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mMutex);
    QStringList messages;
    for (const Line &line : mLines)
        messages.append(line.message);
    return messages;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    return linesWith(text).size();
}

QVector<LogCapture::Line> LogCapture::linesWith(const QString &text) const
{
    QMutexLocker lock(&mMutex);
    QVector<Line> found;
    for (const Line &line : mLines) {
        if (line.message.contains(text))
            found.append(line);
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mMutex);
    mLines.clear();
}

} // namespace tembratest
