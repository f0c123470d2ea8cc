// Recording through the kit panel against the simulated kit: file names of both interfaces, the
// target of every line, the automatic stops, the second click, the disconnection and a directory
// that cannot be made or goes away.

#include "logcapture.h"
#include "panelfixture.h"
#include "recorder.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// Looks the record button up by its object name through formChild, so every test here reaches the
// same button through one helper.
QPushButton *recordButton(TembraEvkViewerWidget &panel)
{
    return formChild<QPushButton>(&panel, "pushButton_record");
}

// Lists only regular files matching *.txt, sorted by name; the tests expect exactly one, so any
// further .txt file in the directory fails their count.
QStringList recordFiles(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

// Counts newline bytes in the whole file, so a last line with no trailing newline is not counted.
// A file that cannot be opened gives -1, which never equals a spy count, so the comparison still
// fails.
int lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

// One record line: the frame word, the target fields and the frame's pixels, row by row.
struct RecordLine
{
    // Field 1 of the line, compared with header[0] of the results the display took; toUInt gives 0
    // for text that is not a number.
    quint32 frameWord = 0;
    uint column = 0;
    uint row = 0;
    // Kept as the raw bytes written, so the check against Recorder::numberText compares exact text
    // rather than a re-parsed value.
    QByteArray temperatureText;
    std::vector<float> pixels;
};

// A single line with too few fields empties the whole list, so the size check against the spy
// fails instead of checking part of the file. An unopenable file also gives an empty list.
QList<RecordLine> recordLines(const QString &path, int pixelCount)
{
    QList<RecordLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        // For 80 x 62 with an 80-field header block, a line has 8 + 80 + 4960 = 5048 fields, so
        // anything under 4968 is rejected.
        if (fields.size() < 8 + pixelCount)
            return {};
        RecordLine line;
        line.frameWord = fields.at(1).toUInt();
        line.column = fields.at(5).toUInt();
        line.row = fields.at(6).toUInt();
        line.temperatureText = fields.at(7);
        // Pixels are taken from the end, so the fields between field 7 and the pixels are skipped
        // whatever their number; with 5048 fields and 4960 pixels, k runs from 88 to 5047.
        for (int k = fields.size() - pixelCount; k < fields.size(); ++k)
            line.pixels.push_back(fields.at(k).toFloat());
        lines << line;
    }
    return lines;
}

// The 3 x 3 mean around (c, r), the centre's row or column standing in past the edge.
double meanAround(const std::vector<float> &pixels, int width, int height, int c, int r)
{
    double sum = 0.0;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            // Past an edge the centre's own coordinate is reused, so at c = 0 the columns summed
            // are 0, 0 and 1. The sum is still divided by 9, which weights the edge pixel twice.
            const int cc = (c + dc < 0 || c + dc >= width) ? c : c + dc;
            const int rr = (r + dr < 0 || r + dr >= height) ? r : r + dr;
            sum += double(pixels[std::size_t(rr * width + cc)]);
        }
    }
    return sum / 9.0;
}

// Builds an ini record with default_settings off and one autostop limit set; each test passes 0
// for the limit it is not testing.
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
    // One settings object is made before the first test function and is kept for all of them.
    void initTestCase() { mSettings = std::make_unique<PrivateSettings>(); }
    void fileNames_data();
    void fileNames();
    void targetBelongsToItsLine_data();
    void targetBelongsToItsLine();
    void autostopBySeconds();
    void autostopByFrames();
    void disconnectionStopsRecording();
    void failingDirectoryStopsVisibly_data();
    void failingDirectoryStopsVisibly();

private:
    // Connects, settles and chooses a directory. It returns false at the first failing step, so
    // QVERIFY(start(...)) ends the test there.
    bool start(TembraEvkViewerWidget &panel, SimulatedKit &kit, Link link, const QString &dir);
    std::unique_ptr<PrivateSettings> mSettings;
};

bool TestTembraEvkViewerRecording::start(TembraEvkViewerWidget &panel, SimulatedKit &kit, Link link,
                                         const QString &dir)
{
    // The kit must be up before connecting, and the panel must be settled before the directory is
    // handed over.
    if (!kit.ok() || !connectPanel(panel, kit, link) || !waitUntilSettled(panel, kit))
        return false;
    // The directory goes straight to the recorder, with no dialog. An enabled record button is the
    // only success signal, even when the directory does not exist yet.
    panel.recorder()->handleChosenDirectory(dir);
    return recordButton(panel)->isEnabled();
}

void TestTembraEvkViewerRecording::fileNames_data()
{
    QTest::addColumn<Link>("link");
    // The "usb" row runs over the PTY link.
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
    // The spy is made after start, so it counts only the frames of this recording.
    QSignalSpy frames(panel.recorder(), &Recorder::recordEmitPulseInFrames);

    // The first click starts the recording and checks the button.
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(recordButton(panel)->isChecked());
    QVERIFY(panel.recorder()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 30000);
    // The second click on the same button stops the recording and unchecks it.
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(!recordButton(panel)->isChecked());
    QVERIFY(!panel.recorder()->isRecording());
    // The stopwatch label goes back to 00:00 on stop.
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));

    const QStringList files = recordFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // Over PTY the name starts with the kit's serial; over TCP it starts with the simulator's
    // address and port. Both prefixes end in a space.
    const QString expected = link == Link::PTY ? QStringLiteral("SN010203040506 ")
                                               : QStringLiteral("TCP127.0.0.1.%1 ").arg(kit.sim().tcpPort());
    QVERIFY2(files.first().startsWith(expected), qPrintable(files.first()));
    // Each frame pulse matches exactly one written line.
    QCOMPARE(lineCount(dir.filePath(files.first())), frames.count());
    // 8 leading fields, the header block (the switch starts on until an ini says otherwise) and
    // 80 x 62 pixels
    QFile file(dir.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 8 + 80 + 4960 = 5048 fields on the first line.
    QCOMPARE(file.readLine().trimmed().split(',').size(), 8 + 80 + 80 * 62);
}

void TestTembraEvkViewerRecording::targetBelongsToItsLine_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("turns");
    // The second row rotates once and also flips, so the target must map through a transformed
    // image.
    QTest::newRow("80 x 62") << "80x62" << 0;
    QTest::newRow("160 x 120, turned and mirrored") << "160x120" << 1;
}

// Every line's target column, row and temperature belong to that line's frame: the first line
// and the lines on both sides of a unit switch. (The simulated scene's dead pixels leave test
// mode without an outline; the display's own test reads an outline's target per frame.)
void TestTembraEvkViewerRecording::targetBelongsToItsLine()
{
    QFETCH(QString, profile);
    QFETCH(int, turns);
    QTemporaryDir dir;
    SimulatedKit kit(profile);
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::TCP, dir.path()));
    auto *display = panel.findChild<ThermogramViewerWidget *>(QStringLiteral("widget_thermogramviewer"));
    ThermogramViewerLabel *label = display->imageLabel();
    // Rotation and flip come before the click, so the click lands on the transformed image.
    for (int i = 0; i < turns; ++i)
        panel.rotateImage();
    if (turns > 0)
        panel.flipImage();

    // What the display shows for each frame once it has taken it, by frame word. A result that
    // came too late to be shown is recorded all the same; its line is checked on its own pixels.
    QHash<quint32, ThermogramViewerWidget::TargetReading> shown;
    int fahrenheitResults = 0;
    int width = 0;
    int height = 0;
    QObject context;
    // The lambda notes what the display shows at the moment it takes each result. context is
    // declared after panel, so it is destroyed first and the connection ends before panel and the
    // captured locals go.
    connect(panel.controller(), &TembraEvk::newResultToShow, &context, [&](const ThermogramProcessorResult &r) {
        // Results with an empty header are left out of shown, but they still update width, height
        // and the unit count.
        if (!r.thermogram.header.empty())
            shown.insert(quint32(r.thermogram.header[0]),
                         {display->mTargetPixelX, display->mTargetPixelY, display->mTargetTemperature});
        width = int(r.thermogram.width);
        height = int(r.thermogram.height);
        fahrenheitResults += r.temperatureUnit == TemperatureUnit::DEGREE_F ? 1 : 0;
    });
    // Waits for the first image, so the label has a pixmap to click on.
    QTRY_VERIFY_WITH_TIMEOUT(!label->pixmap(Qt::ReturnByValue).isNull(), 30000);
    // Clicks at one third of the width and half the height to set a target off the centre.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 3, label->height() / 2));
    QVERIFY(label->targetX() > 0 && label->targetY() > 0);

    QSignalSpy frames(panel.recorder(), &Recorder::recordEmitPulseInFrames);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    // At least 15 Celsius frames are recorded before the unit changes.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 15, 30000);
    auto *fahrenheit = formChild<QRadioButton>(&panel, "radioButton_DegreeF");
    // The click at x = 4 lands on the radio button's indicator.
    QTest::mouseClick(fahrenheit, Qt::LeftButton, {}, QPoint(4, fahrenheit->height() / 2));
    // At least 15 Fahrenheit results, so the record holds both units.
    QTRY_VERIFY_WITH_TIMEOUT(fahrenheitResults >= 15, 30000);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QVERIFY(!panel.recorder()->isRecording());

    const QStringList files = recordFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // The pixel count comes from the last result the lambda saw.
    const QList<RecordLine> lines = recordLines(dir.filePath(files.first()), width * height);
    QCOMPARE(lines.size(), frames.count());
    int fahrenheitLines = 0;
    int shownLines = 0;
    for (const RecordLine &line : lines) {
        const QByteArray where = "frame " + QByteArray::number(line.frameWord);
        // Only lines whose frame the display showed get the exact target comparison; every line
        // gets the pixel check below.
        if (shown.contains(line.frameWord)) {
            ++shownLines;
            const ThermogramViewerWidget::TargetReading seen = shown.value(line.frameWord);
            QVERIFY2(line.column == seen.pixelX && line.row == seen.pixelY, where.constData());
            // The shown temperature is rounded to one decimal before formatting: 36.47 becomes
            // 364.7, rounds to 365, and gives 36.5.
            QCOMPARE(line.temperatureText, Recorder::numberText(std::round(seen.temperature * 10.0f) / 10.0f));
        }
        // The line's own pixels give its temperature, to the rounding of the field and the pixels.
        const double mean = meanAround(line.pixels, width, height, int(line.column), int(line.row));
        // The field's one-decimal rounding accounts for up to 0.05; the extra 0.001 covers the
        // rounding of the pixel text.
        QVERIFY2(std::abs(line.temperatureText.toDouble() - mean) <= 0.051,
                 qPrintable(QStringLiteral("%1: %2 beside a mean of %3")
                                .arg(QString::fromLatin1(where), QString::fromLatin1(line.temperatureText))
                                .arg(mean)));
        // 20 to 40 degrees Celsius is 68 to 104 in Fahrenheit, so only Fahrenheit lines can exceed
        // 50.
        fahrenheitLines += mean > 50.0 ? 1 : 0; // the scene lies between 20 and 40 degrees Celsius
    }
    // Both units must appear among the recorded lines.
    QVERIFY(fahrenheitLines > 0 && fahrenheitLines < lines.size());
    // At least one line was checked against the display.
    QVERIFY(shownLines > 0);
}

// The stopwatch counts the real seconds and the recording stops on the tenth.
void TestTembraEvkViewerRecording::autostopBySeconds()
{
    QTemporaryDir dir;
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    QVERIFY(start(panel, kit, Link::TCP, dir.path()));
    panel.receiveIniParameters(autostopIni(10, 0));
    // The test waits until the transport's snapshot holds the 10-second limit before starting the
    // recording.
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
    // 60 s gives the 10-second recording ample room.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 60000);
    // Exactly ten second pulses, and the last one carries 10.
    QCOMPARE(seconds.count(), 10);
    QCOMPARE(seconds.last().at(0).toUInt(), 10u);
    // One state change for the start and one for the stop.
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
    // The test waits until the 100-frame limit is in the snapshot before recording.
    QTRY_COMPARE_WITH_TIMEOUT(panel.transport()->snapshot().mRecordingAutostopByFrames, 100, 30000);
    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 120000);
    QVERIFY(!recordButton(panel)->isChecked());
    const QStringList files = recordFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // The autostop leaves exactly 100 lines, no more and no fewer.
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
    // Reads whether the gain group is still enabled at the moment of the stop. True means the
    // recording stopped before the panel disabled its controls.
    connect(panel.recorder(), &Recorder::recordStateChanged, &context, [&](bool isRecording, qlonglong) {
        if (!isRecording)
            stoppedWhileConnectedDisplay = formChild<QWidget>(&panel, "groupBox_Gain")->isEnabled();
    });
    // The connect button is clicked while connected, which disconnects the panel.
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    QVERIFY(!panel.isConnected());
    QVERIFY(!panel.recorder()->isRecording());
    QVERIFY(!recordButton(panel)->isChecked());
    // Without a connection the record button cannot be used.
    QVERIFY(!recordButton(panel)->isEnabled());
    QVERIFY2(stoppedWhileConnectedDisplay, "the recording stopped after the disconnected display");
}

void TestTembraEvkViewerRecording::failingDirectoryStopsVisibly_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("cannot be made") << false;
    QTest::newRow("removed while recording") << true;
}

// A directory that cannot be made, or that goes away during the recording, stops the recording
// once, and the panel says why.
void TestTembraEvkViewerRecording::failingDirectoryStopsVisibly()
{
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QString records = dir.filePath(QStringLiteral("records"));
    if (!removed) {
        // A plain file takes the place of the parent directory, so nothing can be made under
        // not-a-directory.
        QFile blocker(dir.filePath(QStringLiteral("not-a-directory")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        records = dir.filePath(QStringLiteral("not-a-directory/records"));
    }
    SimulatedKit kit(QStringLiteral("80x62"));
    TembraEvkViewerWidget panel;
    // start must still find the record button enabled, though the directory does not exist yet.
    QVERIFY(start(panel, kit, Link::TCP, records));
    QSignalSpy failures(panel.recorder(), &Recorder::recordFailed);
    QSignalSpy frames(panel.recorder(), &Recorder::recordEmitPulseInFrames);
    QSignalSpy results(panel.controller(), &TembraEvk::newResultReady);

    QTest::mouseClick(recordButton(panel), Qt::LeftButton);
    if (removed) {
        // Three frames are written before the directory is removed under the recorder.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 30000);
        QVERIFY(QDir(records).removeRecursively());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panel.recorder()->isRecording(), 30000);
    QVERIFY(!recordButton(panel)->isChecked());
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));
    const QString shown = formChild<QTextBrowser>(&panel, "textBrowser_savingPath")->toPlainText();
    // The panel's path box must name the directory in its cleaned form.
    QVERIFY2(shown.contains(QDir::cleanPath(records)), qPrintable(shown));
    // later frames change nothing
    const int written = frames.count();
    // Only results that arrive after the stop are counted.
    results.clear();
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 5, 30000);
    // Later frames raise no second failure.
    QCOMPARE(failures.count(), 1);
    QCOMPARE(frames.count(), written);
    // The failed directory is not made or remade.
    QVERIFY(!QFileInfo::exists(records));
    // The button stays enabled, so a new recording can be started.
    QVERIFY(recordButton(panel)->isEnabled());
}

QTEST_MAIN(TestTembraEvkViewerRecording)
#include "tst_tembraevkviewerrecording.moc"
