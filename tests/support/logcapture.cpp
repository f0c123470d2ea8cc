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

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gActive)
            gActive->mLines.append(Line{type, QString::fromLatin1(context.category), message});
    }
    if (type == QtFatalMsg)
        abort();
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(gMutex);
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
    std::lock_guard<std::mutex> lock(gMutex);
    QVector<Line> found;
    for (const Line &line : mLines) {
        if (line.message.contains(text))
            found.append(line);
    }
    return found;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(gMutex);
    mLines.clear();
}

} // namespace tembratest
