// Recording through the kit panel against the simulated kit: file names of both interfaces, the
// automatic stops, the second click, the disconnection and a directory that cannot be made.

#include "logcapture.h"
#include "panelfixture.h"
#include "recorder.h"
#include "tembraevkviewerwidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

QPushButton *recordButton(TembraEvkViewerWidget &panel)
{
    return formChild<QPushButton>(&panel, "pushButton_record");
}

QStringList recordFiles(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

int lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

IniParameters autostopIni(int seconds, int frames)
{
    IniParameters ini;
    ini.default_settings = false;
    ini.emissivity = 0.97f;
    ini.filter_level = QStringLiteral("low");
    ini.recording_autostop_by_sec = seconds;
    ini.recording_autostop_by_frames = frames;
    return ini;
}

} // namespace

class TestTembraEvkViewerRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mSettings = std::make_unique<PrivateSettings>(); }
    void fileNames_data();
    void fileNames();
    void autostopBySeconds();
    void autostopByFrames();
    void disconnectionStopsRecording();
    void failingDirectoryStopsVisibly();

private:
    bool start(TembraEvkViewerWidget &panel, SimulatedKit &kit, Link link, const QString &dir);
    std::unique_ptr<PrivateSettings> mSettings;
};

bool TestTembraEvkViewerRecording::start(TembraEvkViewerWidget &panel, SimulatedKit &kit, Link link,
                                         const QString &dir)
{
    if (!kit.ok() || !connectPanel(panel, kit, link) || !waitUntilSettled(panel, kit))
        return false;
    panel.recorder()->handleChosenDirectory(dir);
    return recordButton(panel)->isEnabled();
}

void TestTembraEvkViewerRecording::fileNames_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("usb") << Link::PTY;
    QTest::newRow("tcp") << Link::TCP;
}

// One file per recording, named after the kit; a second click stops.
void TestTembraEvkViewerRecording::fileNames()
{
    QFETCH(Link, link);
    QTemporaryDir dir;
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, link, dir.path()));
    QSignalSpy frames(panel.recorder(), &Recorder::recordEmitPulseInFrames);

    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(recordButton(panel)->isChecked());
    QVERIFY(panel.recorder()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 30000);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(!recordButton(panel)->isChecked());
    QVERIFY(!panel.recorder()->isRecording());
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));

    const QStringList files = recordFiles(dir.path());
    QCOMPARE(files.size(), 1);
    const QString expected = link == Link::PTY ? QStringLiteral("SN010203040506 ")
                                               : QStringLiteral("TCP127.0.0.1.%1 ").arg(kit.sim().tcpPort());
    QVERIFY2(files.first().startsWith(expected), qPrintable(files.first()));
    QCOMPARE(lineCount(dir.filePath(files.first())), frames.count());
    // 8 leading fields, the header block (the switch starts on until an ini says otherwise) and
    // 80 x 62 pixels
    QFile file(dir.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine().trimmed().split(',').size(), 8 + 80 + 80 * 62);
}

// The stopwatch counts the real seconds and the recording stops on the tenth.
void TestTembraEvkViewerRecording::autostopBySeconds()
{
    QTemporaryDir dir;
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::TCP, dir.path()));
    panel.receiveIniParameters(autostopIni(10, 0));
    QTRY_COMPARE_WITH_TIMEOUT(panel.transport()->snapshot().mRecordingAutostopBySec, 10, 30000);

    QSignalSpy seconds(panel.recorder(), &Recorder::recordEmitPulseInSec);
    QSignalSpy states(panel.recorder(), &Recorder::recordStateChanged);
    QStringList shown;
    QObject context;
    connect(panel.recorder(), &Recorder::recordEmitPulseInSec, &context, [&] {
        shown << formChild<QLabel>(&panel, "label_recordstopwatch")->text();
    });
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(panel.recorder()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 60000);
    QCOMPARE(seconds.count(), 10);
    QCOMPARE(seconds.last().at(0).toUInt(), 10u);
    QCOMPARE(states.count(), 2);
    QVERIFY(!recordButton(panel)->isChecked());
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));
    // the pulse before the stop showed 00:09 (the tenth stops at once and resets the stopwatch)
    QVERIFY2(shown.contains(QStringLiteral("00:09")), qPrintable(shown.join(' ')));
}

void TestTembraEvkViewerRecording::autostopByFrames()
{
    QTemporaryDir dir;
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::PTY, dir.path()));
    panel.receiveIniParameters(autostopIni(0, 100));
    QTRY_COMPARE_WITH_TIMEOUT(panel.transport()->snapshot().mRecordingAutostopByFrames, 100, 30000);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 120000);
    QVERIFY(!recordButton(panel)->isChecked());
    const QStringList files = recordFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(lineCount(dir.filePath(files.first())), 100);
}

void TestTembraEvkViewerRecording::disconnectionStopsRecording()
{
    QTemporaryDir dir;
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::TCP, dir.path()));
    QSignalSpy frames(panel.recorder(), &Recorder::recordEmitPulseInFrames);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 30000);

    bool stoppedWhileConnectedDisplay = false;
    QObject context;
    connect(panel.recorder(), &Recorder::recordStateChanged, &context, [&](bool isRecording, qlonglong) {
        if (!isRecording)
            stoppedWhileConnectedDisplay = formChild<QWidget>(&panel, "groupBox_Gain")->isEnabled();
    });
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    QVERIFY(!panel.isConnected());
    QVERIFY(!panel.recorder()->isRecording());
    QVERIFY(!recordButton(panel)->isChecked());
    QVERIFY(!recordButton(panel)->isEnabled());
    QVERIFY2(stoppedWhileConnectedDisplay, "the recording stopped after the disconnected display");
}

// A directory that cannot be made stops the recording once, and the panel says why.
void TestTembraEvkViewerRecording::failingDirectoryStopsVisibly()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-directory")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = dir.filePath(QStringLiteral("not-a-directory/records"));
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::TCP, impossible));
    QSignalSpy failures(panel.recorder(), &Recorder::recordFailed);
    QSignalSpy results(panel.controller(), &TembraEvk::newResultReady);

    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 30000);
    QVERIFY(!recordButton(panel)->isChecked());
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));
    const QString shown = formChild<QTextBrowser>(&panel, "textBrowser_savingPath")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("not-a-directory")), qPrintable(shown));
    // later frames change nothing
    results.clear();
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 5, 30000);
    QCOMPARE(failures.count(), 1);
    QVERIFY(recordButton(panel)->isEnabled());
}

QTEST_MAIN(TestTembraEvkViewerRecording)
#include "tst_tembraevkviewerrecording.moc"
