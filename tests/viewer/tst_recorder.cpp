/*
 * Tests the recorder that writes each processed thermal frame as one comma-separated text line
 * into a file named after the kit and the start time. The helpers build a processed frame with
 * known header words, then read the record files and directory listings back. Most tests pin the
 * recorder's clock with setClock, so names and time stamps are fixed, and then check the files and
 * the signals it emits. Some tests change process-wide state and restore it afterwards: the TZ and
 * XDG_CONFIG_HOME variables, the file size limit with its signal handler, and the global
 * RECORD_PATH.
 */
#include "logcapture.h"
#include "processedresult.h"
#include "recorder.h"
#include "startup.h"

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include <sys/resource.h>

using namespace libtembraqt5;

namespace {

// The fixed start time is at +08:00, so a stamp shows its offset without depending on the test
// machine's zone.
const QDateTime kStart(QDate(2025, 7, 29), QTime(14, 3, 12, 345), Qt::OffsetFromUTC, 8 * 3600);
// The file name suffix has whole seconds only, so two starts within the same second give the same
// name and share one file.
const QString kStartFileTime = QStringLiteral(" 2025-07-29 14-03-12.txt");

// Header words 0 to 4 carry the frame word, the supply voltage, the die temperature and the
// combined pair (1, 0 -> 65535); the others are 1000 + their index, so a header field shows
// which word it came from.
std::vector<ushort> headerWords(int count)
{
    // Words past index 4 are overwritten in the loop; the zero fill only sizes the vector.
    std::vector<ushort> words(std::size_t(count), 0);
    const ushort first[] = {4660, 33000, 30315, 0, 1};
    for (int k = 0; k < count; ++k)
        words[std::size_t(k)] = k < 5 ? first[k] : ushort(1000 + k);
    return words;
}

// A frame as the processor makes it, in degrees Celsius: 3094 dK (36.25 C) and a gradient.
Thermogram<float> processedFrame(int width, int height)
{
    // Each raw value stays in 3094..3133, because (c * 7 + r * 3) % 40 is below 40. At cell (0, 0)
    // it is exactly 3094, which the wholeLine test expects as "36.25".
    const Thermogram<ushort> raw = tembratest::makeThermogram(
        width, height, [](int c, int r) { return ushort(3094 + (c * 7 + r * 3) % 40); }, headerWords(width));
    // The processed result keeps 80 header words whatever width was passed in; wholeLine checks
    // that count before relying on it.
    return tembratest::processedResult(raw, tembratest::displayTestConfig(1, TemperatureUnit::DEGREE_C))
        .getThermogram();
}

// The reference: what a text stream writes for the value by default.
QString streamText(float value)
{
    QString text;
    QTextStream stream(&text);
    // The flush pushes the buffered text into the string; without it the returned text could be
    // empty.
    stream << value;
    stream.flush();
    return text;
}

// Returns the file's lines without their newlines, or an empty list when the file cannot be
// opened. Reading "a\nb\n" splits into "a", "b" and an empty string, and removeLast drops that
// last empty string. Text whose last line has no newline, including an empty file, gives one
// marker entry instead, so a field check on that file fails.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromLatin1(file.readAll());
    QStringList lines = all.split(QLatin1Char('\n'));
    if (!all.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<line without its end>")};
    lines.removeLast();
    return lines;
}

QStringList entries(const QString &directory)
{
    // Hidden and system entries are listed too, so a stray dot file from the recorder would fail
    // the exact list comparisons. Dot and dot-dot are left out.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Sets TZ for the lifetime of the object and restores it in the destructor. tzset makes the C
// library reread the variable at each change, so local time conversions follow at once.
class TimeZone
{
public:
    // mHad keeps an unset TZ apart from an empty one, so the destructor can unset it again instead
    // of leaving an empty value.
    explicit TimeZone(const QByteArray &tz) : mHad(qEnvironmentVariableIsSet("TZ")), mOld(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZone()
    {
        if (mHad)
            qputenv("TZ", mOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool mHad;
    QByteArray mOld;
};

QString systemReason(int error)
{
    // Gives the platform's text for an errno value; the tests look for it inside the recorder's
    // failure reason.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Each slot is one test, and Qt Test runs them in declaration order; a slot named with _data
// supplies the rows for the slot of the same name.
class TestRecorder : public QObject
{
    Q_OBJECT

private slots:
    void wholeLine_data();
    void wholeLine();
    void timeStampCarriesTheZoneOffset_data();
    void timeStampCarriesTheZoneOffset();
    void numbersAsATextStreamWritesThem_data();
    void numbersAsATextStreamWritesThem();
    void numbersMatchATextStreamAcrossTheFloats();
    void countersFollowTheOneSecondTimer();
    void startWhileRecordingDoesNothing();
    void twoRecordingsInOneSecondShareAFile();
    void idleRecorderWritesNothing();
    void hostileKitNamesStayInTheDirectory_data();
    void hostileKitNamesStayInTheDirectory();
    void missingDirectoryIsMadeWithTheFirstFrame();
    void removedDirectoryStopsTheRecording_data();
    void removedDirectoryStopsTheRecording();
    void unwritableRecordStopsTheRecording_data();
    void unwritableRecordStopsTheRecording();
    void shortWriteLeavesOnlyWholeLines();
    void cancelledChooserKeepsTheDirectory();
    void recordPath_data();
    void recordPath();
    void recordPathIsComputedOnce();
};

void TestRecorder::wholeLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("isAddHeader");
    QTest::addColumn<float>("targetTemperature");
    QTest::addColumn<QString>("targetText");

    // The target temperature is written with one decimal, without a trailing zero: 36.25 gives
    // "36.3", -0.05 gives "-0.1", 21.04 gives "21" and 0 gives "0".
    QTest::newRow("80x62") << 80 << 62 << false << 36.25f << "36.3";
    QTest::newRow("80x62 header") << 80 << 62 << true << -0.05f << "-0.1";
    QTest::newRow("160x120 header") << 160 << 120 << true << 36.25f << "36.3";
    QTest::newRow("160x120") << 160 << 120 << false << -0.05f << "-0.1";
    QTest::newRow("50x50 header") << 50 << 50 << true << 21.04f << "21";
    QTest::newRow("50x50") << 50 << 50 << false << 0.0f << "0";
}

void TestRecorder::wholeLine()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, isAddHeader);
    QFETCH(float, targetTemperature);
    QFETCH(QString, targetText);

    const Thermogram<float> frame = processedFrame(width, height);
    QCOMPARE(int(frame.width), width);
    QCOMPARE(frame.header.size(), std::size_t(80));

    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    // A fixed clock makes both the file name and the stamp in field 0 predictable.
    recorder.setClock([] { return kStart; });
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, isAddHeader, 12, 34, targetTemperature);
    recorder.stopRecording();

    QCOMPARE(entries(temp.path()), QStringList{QStringLiteral("COM3") + kStartFileTime});
    const QStringList lines = fileLines(QDir(temp.path()).filePath(QStringLiteral("COM3") + kStartFileTime));
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines.first().split(QLatin1Char(','));
    // A line holds 8 leading fields, then width header columns when the header is asked for, then
    // every pixel. For 80x62 with no header that is 8 + 4960 fields.
    const int headerColumns = isAddHeader ? width : 0;
    QCOMPARE(fields.size(), 8 + headerColumns + width * height);
    if (width == 80 && !isAddHeader)
        QCOMPARE(fields.size() - 8, 4960);

    // Field 0 is the ISO time stamp with milliseconds and the zone offset; parsing it back must
    // give the same instant.
    QCOMPARE(fields[0], QStringLiteral("2025-07-29T14:03:12.345+08:00"));
    QCOMPARE(QDateTime::fromString(fields[0], Qt::ISODateWithMs), kStart);
    QCOMPARE(fields[1], QStringLiteral("4660"));
    // The fields below come from header words 1 to 4 and from the arguments 12 and 34. Word 1
    // (33000) must appear as "3.3" and word 2 (30315) as "30".
    QCOMPARE(fields[2], QStringLiteral("3.3"));
    QCOMPARE(fields[3], QStringLiteral("30"));
    QCOMPARE(fields[4], QStringLiteral("65535"));
    QCOMPARE(fields[5], QStringLiteral("12"));
    QCOMPARE(fields[6], QStringLiteral("34"));
    QCOMPARE(fields[7], targetText);

    // The header block: the result's 80 words, 0 for every further column.
    for (int c = 0; c < headerColumns; ++c) {
        // A 160-wide frame has 80 header columns more than the result's 80 words, and each of them
        // is written as 0. A 50-wide frame writes only the first 50 words.
        const QString want = c >= 80 ? QStringLiteral("0") : streamText(float(headerWords(width)[std::size_t(c)]));
        QCOMPARE(fields[8 + c], want);
    }
    if (isAddHeader) {
        QCOMPARE(fields[8], QStringLiteral("4660"));
        QCOMPARE(fields[8 + 5], QStringLiteral("1005"));
    }

    const int first = 8 + headerColumns;
    // The first pixel is the unshifted value at cell (0, 0), so its text is known exactly.
    QCOMPARE(fields[first], QStringLiteral("36.25")); // 3094 dK
    for (int k = 0; k < width * height; ++k)
        QCOMPARE(fields[first + k], streamText(frame.data[std::size_t(k)]));
}

void TestRecorder::timeStampCarriesTheZoneOffset_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("offsetText");

    // POSIX TZ strings count hours west of UTC as positive, so "XST-05:30" is +05:30 (19800 s) and
    // "YST+03:00" is -03:00 (-10800 s).
    QTest::newRow("UTC") << QByteArray("UTC0") << 0 << "+00:00";
    QTest::newRow("east, half hour") << QByteArray("XST-05:30") << 19800 << "+05:30";
    QTest::newRow("west") << QByteArray("YST+03:00") << -10800 << "-03:00";
}

void TestRecorder::timeStampCarriesTheZoneOffset()
{
    QFETCH(QByteArray, tz);
    QFETCH(int, offsetSeconds);
    QFETCH(QString, offsetText);
    const TimeZone zone(tz);

    const QDateTime local(QDate(2025, 7, 29), QTime(14, 3, 12, 5));
    // A local time given with no zone is stamped with the offset that applies under the current
    // TZ.
    QCOMPARE(Recorder::timeStampText(local), QStringLiteral("2025-07-29T14:03:12.005") + offsetText);

    // The system clock, read back from a recorded line.
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    // No setClock here, so the recorder reads the system clock; the stamp must fall between the
    // two readings taken around the frame.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    recorder.stopRecording();

    const QStringList names = entries(temp.path());
    QCOMPARE(names.size(), 1);
    const QStringList lines = fileLines(QDir(temp.path()).filePath(names.first()));
    QCOMPARE(lines.size(), 1);
    const QString stamp = lines.first().section(QLatin1Char(','), 0, 0);
    QVERIFY2(stamp.endsWith(offsetText), qPrintable(stamp));
    const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY2(parsed.isValid(), qPrintable(stamp));
    QCOMPARE(parsed.offsetFromUtc(), offsetSeconds);
    QVERIFY(parsed.toMSecsSinceEpoch() >= before);
    QVERIFY(parsed.toMSecsSinceEpoch() <= after);

    // The file is named after the local start time of the same zone.
    const QString startText = names.first().mid(5, 19);
    const QDateTime start = QDateTime::fromString(startText, QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QVERIFY2(start.isValid(), qPrintable(names.first()));
    // The name drops milliseconds, so the start may lie up to 999 ms before the first reading.
    QVERIFY(start.toMSecsSinceEpoch() >= before - 999 && start.toMSecsSinceEpoch() <= after);
}

void TestRecorder::numbersAsATextStreamWritesThem_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // By default a text stream writes 6 significant digits, in fixed or exponent form, whichever
    // is shorter in the %g manner: 36.12345678 gives "36.1235", and 1234567 gives "1.23457e+06".
    QTest::newRow("fixed") << 2981.5f << "2981.5";
    QTest::newRow("six digits") << 36.12345678f << "36.1235";
    QTest::newRow("small") << 1e-05f << "1e-05";
    QTest::newRow("smallest fixed") << 0.0001f << "0.0001";
    QTest::newRow("large") << 1234567.0f << "1.23457e+06";
    QTest::newRow("rounds to a power") << 999999.5f << "1e+06";
    QTest::newRow("whole") << 65535.0f << "65535";
    QTest::newRow("negative") << -0.1f << "-0.1";
    QTest::newRow("zero") << 0.0f << "0";
    // Negative zero and negative NaN lose their sign in the expected text, while infinities keep
    // theirs.
    QTest::newRow("negative zero") << -0.0f << "0";
    // The tie rows are values exactly halfway at the sixth digit; they round away from zero, as
    // 2981.125 gives 2981.13 and -2981.125 gives -2981.13.
    QTest::newRow("tie, fraction") << 2981.125f << "2981.13";
    QTest::newRow("tie, negative") << -2981.125f << "-2981.13";
    QTest::newRow("tie, whole") << 139922.5f << "139923";
    QTest::newRow("tie, seven digits") << 2348705.0f << "2.34871e+06";
    QTest::newRow("tie, small") << 0.001234375f << "0.00123438";
    QTest::newRow("largest") << std::numeric_limits<float>::max() << "3.40282e+38";
    QTest::newRow("tiniest") << std::numeric_limits<float>::denorm_min() << "1.4013e-45";
    QTest::newRow("inf") << inf << "inf";
    QTest::newRow("-inf") << -inf << "-inf";
    QTest::newRow("nan") << nan << "nan";
    QTest::newRow("-nan") << -nan << "nan";
}

void TestRecorder::numbersAsATextStreamWritesThem()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    // numberText is checked both against the expected text and against the stream itself, so a
    // change in either one shows up.
    QCOMPARE(QString::fromLatin1(Recorder::numberText(value)), text);
    QCOMPARE(streamText(value), text);
}

void TestRecorder::numbersMatchATextStreamAcrossTheFloats()
{
    // A fixed seed makes every run check the same values.
    std::mt19937 generator(20250729);
    int checked = 0;
    const auto check = [&checked](float value) {
        const QString ours = QString::fromLatin1(Recorder::numberText(value));
        const QString theirs = streamText(value);
        if (ours != theirs)
            qWarning("%.9g: %s, stream %s", double(value), qPrintable(ours), qPrintable(theirs));
        ++checked;
        return ours == theirs;
    };
    // Every bit pattern is a float somewhere; values of few binary digits hold the ties.
    for (int i = 0; i < 100000; ++i) {
        // Random bit patterns reach NaNs, infinities, subnormals and every exponent.
        const quint32 bits = generator();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        QVERIFY(check(value));
    }
    std::uniform_int_distribution<int> quarters(-400000000, 400000000);
    std::uniform_int_distribution<int> shifts(0, 24);
    for (int i = 0; i < 100000; ++i)
        QVERIFY(check(std::ldexp(float(quarters(generator)), -shifts(generator))));
    // Values in the range of real temperatures, which make up most of the recorded numbers.
    std::uniform_real_distribution<float> temperatures(-60.0f, 3500.0f);
    for (int i = 0; i < 100000; ++i)
        QVERIFY(check(temperatures(generator)));
    // Around every power of ten, where the digits carry into one more place.
    for (int e = -46; e <= 39; ++e) {
        // From 1e-46 to 1e39, the range includes values where the float conversion gives zero or
        // infinity.
        const float power = float(std::pow(10.0, e));
        for (const float sign : {1.0f, -1.0f}) {
            float value = sign * power;
            for (int i = 0; i < 40; ++i)
                value = std::nextafter(value, 0.0f);
            for (int i = 0; i < 80; ++i, value = std::nextafter(value, sign * std::numeric_limits<float>::infinity()))
                QVERIFY(check(value));
            // These two factors land just beside the point where rounding to 6 digits carries up
            // into the power itself.
            QVERIFY(check(sign * power * 0.9999995f));
            QVERIFY(check(sign * power * 0.99999949f));
        }
    }
    // Over 300000 checks shows every loop ran to its end, since a failed QVERIFY returns early.
    QVERIFY(checked > 300000);
}

void TestRecorder::countersFollowTheOneSecondTimer()
{
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    QSignalSpy seconds(&recorder, &Recorder::recordEmitPulseInSec);
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    QSignalSpy states(&recorder, &Recorder::recordStateChanged);
    tembratest::LogCapture log;
    const Thermogram<float> frame = processedFrame(50, 50);

    QElapsedTimer clock;
    qint64 firstPulse = -1;
    // The time of the first second pulse is taken as it is emitted, measured from just before the
    // start.
    connect(&recorder, &Recorder::recordEmitPulseInSec, this, [&](uint) {
        if (firstPulse < 0)
            firstPulse = clock.elapsed();
    });
    clock.start();
    recorder.startRecording();
    QCOMPARE(states.count(), 1);
    // The state signal carries whether a recording runs, then a second value, which is 0 in each
    // case here.
    QCOMPARE(states.first(), (QVariantList{true, 0LL}));
    for (int i = 0; i < 3; ++i)
        recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);
    // The frame signal is emitted once per written frame, with the count since the start: 1, 2, 3.
    QCOMPARE(frames.count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(frames[i].first().toUInt(), uint(i + 1));

    // The second pulses come from a timer, so the test waits, up to 30 s, for two of them; they
    // count 1 and then 2.
    QTRY_VERIFY_WITH_TIMEOUT(seconds.count() >= 2, 30000);
    QCOMPARE(seconds[0].first().toUInt(), 1u);
    QCOMPARE(seconds[1].first().toUInt(), 2u);
    QVERIFY2(firstPulse >= 900, qPrintable(QString::number(firstPulse))); // a second, not sooner

    recorder.stopRecording();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(states.last(), (QVariantList{false, 0LL}));
    // Stopping logs the frame count, with two spaces after the colon.
    QVERIFY(log.contains(QStringLiteral("mFrameCounter:  3")));

    // The next recording counts from the start again.
    seconds.clear();
    frames.clear();
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);
    QCOMPARE(frames.count(), 1);
    QCOMPARE(frames.first().first().toUInt(), 1u);
    QTRY_VERIFY_WITH_TIMEOUT(seconds.count() >= 1, 30000);
    // Both counters start again from 1 after a new start.
    QCOMPARE(seconds.first().first().toUInt(), 1u);
    recorder.stopRecording();
}

void TestRecorder::startWhileRecordingDoesNothing()
{
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    QDateTime now = kStart;
    recorder.setClock([&now] { return now; });
    QSignalSpy states(&recorder, &Recorder::recordStateChanged);
    // Only direct child timers are counted; the idle count is taken first, so any timers the
    // recorder owns while idle are allowed.
    const auto timers = [&recorder] { return recorder.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(); };
    const int idleTimers = timers();

    recorder.startRecording();
    // The clock moves 5 s before the second start; the file name below still has the first start
    // time, so the second call changed nothing.
    now = kStart.addSecs(5);
    recorder.startRecording();
    QCOMPARE(states.count(), 1);
    // Exactly one more timer than when idle, so the second start added none.
    QCOMPARE(timers(), idleTimers + 1);
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    QCOMPARE(entries(temp.path()), QStringList{QStringLiteral("COM3") + kStartFileTime});
    recorder.stopRecording();
}

void TestRecorder::twoRecordingsInOneSecondShareAFile()
{
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    QDateTime now = kStart;
    recorder.setClock([&now] { return now; });
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    const Thermogram<float> frame = processedFrame(80, 62);

    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 1, 2, 30.0f);
    recorder.stopRecording();
    // 600 ms later is still second 12 (12.945), so the second recording appends to the same file
    // and does not truncate it.
    now = kStart.addMSecs(600);
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 3, 4, 31.0f);
    recorder.stopRecording();

    QCOMPARE(entries(temp.path()), QStringList{QStringLiteral("COM3") + kStartFileTime});
    const QStringList lines = fileLines(QDir(temp.path()).filePath(QStringLiteral("COM3") + kStartFileTime));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("2025-07-29T14:03:12.345+08:00,4660,3.3,30,65535,1,2,30,")));
    QVERIFY(lines[1].startsWith(QStringLiteral("2025-07-29T14:03:12.945+08:00,4660,3.3,30,65535,3,4,31,")));
    QCOMPARE(frames.count(), 2);
    QCOMPARE(frames[0].first().toUInt(), 1u);
    // Each recording counts its frames from 1 again.
    QCOMPARE(frames[1].first().toUInt(), 1u);
}

void TestRecorder::idleRecorderWritesNothing()
{
    QTemporaryDir temp;
    const QString directory = temp.filePath(QStringLiteral("rec"));
    Recorder recorder(nullptr, directory);
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    QSignalSpy states(&recorder, &Recorder::recordStateChanged);
    tembratest::LogCapture log;

    QVERIFY(!recorder.isRecording());
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    // A frame while idle is dropped before anything touches the disk: no directory, no signal.
    QVERIFY(!QFileInfo::exists(directory));
    QCOMPARE(frames.count(), 0);

    // A stop while idle only resets and reports.
    recorder.stopRecording();
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first(), (QVariantList{false, 0LL}));
    QVERIFY(log.contains(QStringLiteral("mFrameCounter:  0")));

    // The directory is made with the first frame, not at the start.
    recorder.startRecording();
    QVERIFY(!QFileInfo::exists(directory));
    recorder.stopRecording();
}

void TestRecorder::hostileKitNamesStayInTheDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filePart");

    // The rows show the rules: '/', '\\', ':', blanks, control characters and non-ASCII characters
    // become '_', and a leading '.' becomes '_'. So "../x" gives "_._x", ".." gives "_." and an
    // empty name gives "_".
    QTest::newRow("parent") << "../x" << "_._x";
    QTest::newRow("slash") << "a/b" << "a_b";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("dot dot") << ".." << "_.";
    QTest::newRow("hidden") << ".profile" << "_profile";
    QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd";
    QTest::newRow("backslash") << "..\\..\\x" << "_._.._x";
    QTest::newRow("serial") << "COM3" << "COM3";
    QTest::newRow("host and port") << "192.168.1.23:3333" << "192.168.1.23_3333";
    QTest::newRow("tcp kit") << "TCPhost.3333" << "TCPhost.3333";
    // The fire symbol is one code point stored as two UTF-16 units, and it gives a single '_';
    // "K_t_1_" has six characters.
    QTest::newRow("wide and blank") << QString::fromUtf8("K\xC3\xA4t 1\xF0\x9F\x94\xA5") << "K_t_1_";
    QTest::newRow("control") << QString::fromLatin1("a\nb\tc\x01") << "a_b_c_";
}

void TestRecorder::hostileKitNamesStayInTheDirectory()
{
    QFETCH(QString, name);
    QFETCH(QString, filePart);
    QCOMPARE(Recorder::safeFileNamePart(name), filePart);

    QTemporaryDir temp;
    const QString directory = temp.filePath(QStringLiteral("deep/rec"));
    QVERIFY(QDir().mkpath(directory));
    Recorder recorder(nullptr, directory);
    recorder.setClock([] { return kStart; });
    recorder.startRecording();
    recorder.recordFrame(name, processedFrame(50, 50), false, 0, 0, 0.0f);
    recorder.stopRecording();

    QCOMPARE(entries(directory), QStringList{filePart + kStartFileTime});
    QVERIFY(QFileInfo(QDir(directory).filePath(filePart + kStartFileTime)).isFile());
    // The record file is the only thing made, and nothing lands in the parent or the temporary
    // root.
    QCOMPARE(entries(temp.filePath(QStringLiteral("deep"))), QStringList{QStringLiteral("rec")});
    QCOMPARE(entries(temp.path()), QStringList{QStringLiteral("deep")});
}

void TestRecorder::missingDirectoryIsMadeWithTheFirstFrame()
{
    QTemporaryDir temp;
    // The trailing separator and three missing levels must all be handled when the first frame
    // makes the path.
    const QString directory = temp.filePath(QStringLiteral("a/b/c/"));
    Recorder recorder(nullptr, directory);
    recorder.setClock([] { return kStart; });
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    tembratest::LogCapture log;

    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    QVERIFY(recorder.isRecording());
    recorder.stopRecording();

    QCOMPARE(frames.count(), 2);
    QCOMPARE(fileLines(QDir(directory).filePath(QStringLiteral("COM3") + kStartFileTime)).size(), 2);
    // The missing-directory message is logged once; the second frame finds the directory already
    // there.
    QCOMPARE(log.count(QStringLiteral(" does not exist. Try to create new directory.")), 1);
    // The logged path has no trailing separator.
    QVERIFY(log.contains(QDir::cleanPath(directory)));
}

void TestRecorder::removedDirectoryStopsTheRecording_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("removed") << false;
    QTest::newRow("moved away") << true;
}

// Gone after the first line: the recording stops as on any failed write, and no new directory
// starts with the lines that follow.
void TestRecorder::removedDirectoryStopsTheRecording()
{
    QFETCH(bool, moved);
    QTemporaryDir temp;
    const QString directory = temp.filePath(QStringLiteral("rec"));
    Recorder recorder(nullptr, directory);
    recorder.setClock([] { return kStart; });
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    QSignalSpy failures(&recorder, &Recorder::recordFailed);
    tembratest::LogCapture log;
    const Thermogram<float> frame = processedFrame(50, 50);

    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);
    QCOMPARE(frames.count(), 1);
    const QString elsewhere = temp.filePath(QStringLiteral("moved"));
    if (moved)
        QVERIFY(QDir().rename(directory, elsewhere));
    else
        QVERIFY(QDir(directory).removeRecursively());
    // This frame finds the directory gone, so it fails and stops the recording.
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);

    QVERIFY(!recorder.isRecording());
    QCOMPARE(frames.count(), 1);
    QCOMPARE(failures.count(), 1);
    // The failure reports the directory, without a trailing separator, rather than the file.
    QCOMPARE(failures.first().at(0).toString(), QDir::cleanPath(directory));
    QCOMPARE(log.count(QStringLiteral("The record directory is gone: ")), 1);
    QVERIFY(log.contains(QStringLiteral("mFrameCounter:  1")));
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);
    // Frames after the stop do not make the directory again.
    QVERIFY(!QFileInfo::exists(directory));
    QCOMPARE(failures.count(), 1);
    if (moved)
        QCOMPARE(fileLines(QDir(elsewhere).filePath(QStringLiteral("COM3") + kStartFileTime)).size(), 1);

    // The next recording makes the directory again with its first line.
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, false, 0, 0, 0.0f);
    QVERIFY(recorder.isRecording());
    QCOMPARE(fileLines(QDir(directory).filePath(QStringLiteral("COM3") + kStartFileTime)).size(), 1);
}

void TestRecorder::unwritableRecordStopsTheRecording_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("logged");

    // Three ways to fail: a plain file where a parent directory should be, so making the path
    // fails with ENOTDIR; a directory where the record file should be, so opening it fails with
    // EISDIR; and a link to /dev/full, so the write fails with ENOSPC.
    QTest::newRow("directory through a file") << "file" << ENOTDIR << "Cannot create directory path...";
    QTest::newRow("directory in the file's place") << "directory" << EISDIR << "Open record file failure : ";
    QTest::newRow("full disk") << "full" << ENOSPC << "Write record file failure : ";
}

void TestRecorder::unwritableRecordStopsTheRecording()
{
    QFETCH(QString, obstacle);
    QFETCH(int, error);
    QFETCH(QString, logged);

    QTemporaryDir temp;
    QString directory = temp.filePath(QStringLiteral("rec"));
    QVERIFY(QDir().mkpath(directory));
    const QString filePath = QDir(directory).filePath(QStringLiteral("COM3") + kStartFileTime);
    QString failedPath = filePath;
    if (obstacle == QLatin1String("file")) {
        QFile plain(temp.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        directory = temp.filePath(QStringLiteral("plain/rec"));
        // When the directory cannot be made, the failure reports the directory and not the file.
        failedPath = directory;
    } else if (obstacle == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(filePath));
    } else {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), filePath));
    }

    Recorder recorder(nullptr, directory);
    recorder.setClock([] { return kStart; });
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    QSignalSpy states(&recorder, &Recorder::recordStateChanged);
    QSignalSpy failures(&recorder, &Recorder::recordFailed);
    tembratest::LogCapture log;
    const Thermogram<float> frame = processedFrame(80, 62);

    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, true, 0, 0, 0.0f);

    QVERIFY(!recorder.isRecording());
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().at(0).toString(), failedPath);
    QVERIFY2(failures.first().at(1).toString().contains(systemReason(error)),
             qPrintable(failures.first().at(1).toString()));
    QCOMPARE(frames.count(), 0);
    // The two state changes are the start (true) and the stop after the failure (false).
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.last(), (QVariantList{false, 0LL}));
    QVERIFY(log.contains(QStringLiteral("mFrameCounter:  0")));
    QCOMPARE(log.count(logged), 1);

    // Nothing more is written or reported.
    recorder.recordFrame(QStringLiteral("COM3"), frame, true, 0, 0, 0.0f);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(frames.count(), 0);
    if (obstacle == QLatin1String("file"))
        QVERIFY(!QFileInfo::exists(directory));
    else if (obstacle == QLatin1String("directory"))
        QVERIFY(entries(filePath).isEmpty());
    // The "rec" directory made at the top holds the obstacle in the directory and full cases; in
    // the file case the recorder was pointed elsewhere, so it stays empty.
    QCOMPARE(entries(temp.filePath(QStringLiteral("rec"))).size(), obstacle == QLatin1String("file") ? 0 : 1);
}

void TestRecorder::shortWriteLeavesOnlyWholeLines()
{
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    recorder.setClock([] { return kStart; });
    QSignalSpy frames(&recorder, &Recorder::recordEmitPulseInFrames);
    QSignalSpy failures(&recorder, &Recorder::recordFailed);
    const Thermogram<float> frame = processedFrame(160, 120);
    QByteArray line;
    // The line is built exactly as the recorder builds it, so its size gives the limit and the
    // expected file size.
    Recorder::formatFrameLine(line, kStart, frame, true, 0, 0, 0.0f);

    // A file size limit cuts the second line short, as a filling disk would.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // A limit of one and a half lines lets the first line through and cuts the second part way.
    limited.rlim_cur = rlim_t(line.size() + line.size() / 2);
    // Past the limit the system sends SIGXFSZ, which would end the process; ignoring it makes the
    // write fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), frame, true, 0, 0, 0.0f);
    recorder.recordFrame(QStringLiteral("COM3"), frame, true, 0, 0, 0.0f);
    // The limit and the handler are restored before any check, so the rest of the test run writes
    // freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!recorder.isRecording());
    QCOMPARE(frames.count(), 1);
    QCOMPARE(failures.count(), 1);
    const QString filePath = QDir(temp.path()).filePath(QStringLiteral("COM3") + kStartFileTime);
    QCOMPARE(failures.first().at(0).toString(), filePath);
    QVERIFY2(failures.first().at(1).toString().contains(systemReason(EFBIG)),
             qPrintable(failures.first().at(1).toString()));
    // The file is exactly one line long, so the cut second line was not left in it.
    QCOMPARE(QFileInfo(filePath).size(), qint64(line.size()));
    QCOMPARE(fileLines(filePath).size(), 1);
}

void TestRecorder::cancelledChooserKeepsTheDirectory()
{
    QTemporaryDir temp;
    const QString first = temp.filePath(QStringLiteral("first"));
    const QString later = temp.filePath(QStringLiteral("not/yet/there"));
    Recorder recorder(nullptr, first);
    recorder.setClock([] { return kStart; });

    // An empty choice, as from a cancelled dialog, keeps the current directory and returns it.
    QCOMPARE(recorder.handleChosenDirectory(QString()), first);
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM3"), processedFrame(50, 50), false, 0, 0, 0.0f);
    recorder.stopRecording();
    QCOMPARE(entries(first), QStringList{QStringLiteral("COM3") + kStartFileTime});

    // A folder that does not exist yet is kept as it was chosen.
    QCOMPARE(recorder.handleChosenDirectory(later), later);
    QCOMPARE(recorder.handleChosenDirectory(QString()), later);
    recorder.startRecording();
    recorder.recordFrame(QStringLiteral("COM4"), processedFrame(50, 50), false, 0, 0, 0.0f);
    recorder.stopRecording();
    QCOMPARE(entries(later), QStringList{QStringLiteral("COM4") + kStartFileTime});
    // The earlier directory keeps only its own file.
    QCOMPARE(entries(first).size(), 1);
}

void TestRecorder::recordPath_data()
{
    // A null string means no ini file is written; an empty string would write an empty file.
    QTest::addColumn<QString>("iniText"); // null: no ini file at all
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath() + QStringLiteral("/TembraEvkViewer/output/20250729");
    QTest::newRow("no ini") << QString() << home;
    QTest::newRow("ini without the key") << QStringLiteral("gain=1\n") << home;
    // The date in yyyyMMdd is appended with no separator added, so "D:/rec" gives
    // "D:/rec20250729".
    QTest::newRow("no trailing separator") << QStringLiteral("record_save_path=D:/rec\n") << "D:/rec20250729";
    QTest::newRow("trailing separator") << QStringLiteral("record_save_path=/data/rec/\n") << "/data/rec/20250729";
}

void TestRecorder::recordPath()
{
    QFETCH(QString, iniText);
    QFETCH(QString, expected);

    // The default directory under the home folder ends with a separator, so the date becomes a
    // subfolder of it.
    QCOMPARE(defaultRecordPath(), QDir::homePath() + QStringLiteral("/TembraEvkViewer/output/"));
    QTemporaryDir temp;
    if (!iniText.isNull()) {
        QFile ini(temp.filePath(QStringLiteral("QtGuiTembra.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(iniText.toUtf8());
    }
    QCOMPARE(computeRecordPath(temp.path(), QDate(2025, 7, 29)), expected);
}

// As the program starts: no ini beside the executable, so the one in the user's configuration
// folder gives the directory, read once; a later call keeps it though the file has changed.
void TestRecorder::recordPathIsComputedOnce()
{
    // This relies on nothing in this process having set RECORD_PATH before.
    QVERIFY(RECORD_PATH.isEmpty());
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/QtGuiTembra.ini")));
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // Points the user configuration folder into a temporary directory, so the user's real settings
    // are not read or changed.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&savedConfigHome] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    const auto writeIni = [](const QByteArray &text) {
        QVERIFY(QDir().mkpath(userConfigFolder()));
        QFile ini(userConfigFolder() + QStringLiteral("/QtGuiTembra.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(ini.write(text), qint64(text.size()));
    };
    writeIni("record_save_path=/records/first/\n");
    // Checks that userConfigFolder follows XDG_CONFIG_HOME, so the ini just written is the one
    // that is read.
    QVERIFY(userConfigFolder().startsWith(config.path()));

    const auto today = [] {
        return QStringLiteral("/records/first/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    };
    const QString before = today();
    initRecordPath();
    const QString after = today();
    // The date is read before and after, so a run crossing midnight accepts either day.
    QVERIFY2(RECORD_PATH == before || RECORD_PATH == after, qPrintable(RECORD_PATH)); // across midnight
    const QString computed = RECORD_PATH;
    writeIni("record_save_path=/records/second/\n");
    initRecordPath();
    // The second call keeps the first value although the ini now names another directory.
    QCOMPARE(RECORD_PATH, computed);
}

// Makes the application object and runs every slot of TestRecorder.
QTEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
