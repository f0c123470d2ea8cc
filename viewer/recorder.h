#pragma once

#include "thermogram.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QString>
#include <QtGlobal>

#include <functional>

class QTimer;

// The record directory of this run: "record_save_path" of the program's "QtGuiTembra.ini" (in
// programIniFolder()) or the default, followed by the date of the day it was computed. Set at
// start-up by initRecordPath() and unchanged until the program ends.
extern QString RECORD_PATH;

// "TembraEvkViewer/output/" in the user's home folder, with the trailing separator.
QString defaultRecordPath();
// The key "record_save_path" of "QtGuiTembra.ini" in iniFolder (or the default), with the date
// appended as "yyyyMMdd" and no separator between them.
QString computeRecordPath(const QString &iniFolder, const QDate &date);
// Computes RECORD_PATH from programIniFolder() and today's date, once per run: later calls keep
// it. Needs the application object.
void initRecordPath();

// Writes one comma-separated line per processed frame of one kit while recording, and counts the
// seconds and the lines of the recording. A widget only so it can parent the directory chooser.
class Recorder : public QFileDialog
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit Recorder(QWidget *parent = nullptr, const QString &path = QString());
    ~Recorder() override;

    bool isRecording() const { return mIsRecording; }

    // Opens the directory chooser; returns the record directory afterwards.
    QString chooseRecordDirectory();
    // The chooser's answer: a chosen folder becomes the record directory, a cancel (empty answer)
    // keeps the current one. Returns the record directory.
    QString handleChosenDirectory(const QString &chosen);

    void startRecording();
    void stopRecording();
    void recordFrame(const QString &name, const libtembraqt5::Thermogram<float> &frame, bool isAddHeader,
                     uint targetX, uint targetY, float targetTemperature);

    // Where start times and line time stamps come from (local time); the system clock by default.
    void setClock(Clock clock);

    // The kit name as it goes into a file name: every character outside [A-Za-z0-9._-] becomes
    // "_", a leading "." becomes "_", and an empty name becomes "_".
    static QString safeFileNamePart(const QString &name);
    // ISO 8601 with milliseconds and the UTC offset, always written (+00:00 for UTC).
    static QString timeStampText(const QDateTime &time);
    // One number as a text stream writes a float by default ("%g" with six significant digits).
    static QByteArray numberText(float value);
    // The whole record line of one frame, "\n" included, into line (its memory is reused).
    static void formatFrameLine(QByteArray &line, const QDateTime &time,
                                const libtembraqt5::Thermogram<float> &frame, bool isAddHeader,
                                uint targetX, uint targetY, float targetTemperature);

public slots:
    void durationIncrement();

signals:
    void recordEmitPulseInSec(uint sec);
    void recordEmitPulseInFrames(uint frames);
    void recordStateChanged(bool isRecording, qlonglong recordtime);
    // A line could not be written; recording has already stopped. path is the directory or file
    // concerned, reason the system's explanation.
    void recordFailed(const QString &path, const QString &reason);

private:
    void writeFrameLine(const QString &name, const libtembraqt5::Thermogram<float> &frame,
                        bool isAddHeader, uint targetX, uint targetY, float targetTemperature);
    void fail(const QString &path, const QString &reason);

    QString mRecordDirectory;
    quint32 mFrameCounter = 0;
    QTimer *mRecordTimer = nullptr;
    bool mIsRecording = false;
    quint32 mRecordSeconds = 0;
    QString mStartTimeText;
    Clock mClock;
    QByteArray mLine;
};
