#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tembratest {

// Collects every debug-log line while it lives (from any thread); restores the previous handler after.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;  // some line contains the text
    int count(const QString &text) const;      // lines that contain the text
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList mLines;
    QtMessageHandler mPrevious = nullptr;
    LogCapture *mOuter = nullptr;
};

} // namespace tembratest
