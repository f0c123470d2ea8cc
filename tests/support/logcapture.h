#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace tembratest {

// Collects every log line that reaches the handler while it lives (from any thread, of any type and
// category that the logging rules let through); restores the previous handler after.
class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;  // some line contains the text
    int count(const QString &text) const;      // lines that contain the text
    QVector<Line> linesWith(const QString &text) const; // those lines, with their type and category
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QVector<Line> mLines;
    QtMessageHandler mPrevious = nullptr;
    LogCapture *mOuter = nullptr;
};

} // namespace tembratest
