#include "recorder.h"

#include "startup.h"
#include "temperatureconversion.h"
#include "viewerlog.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

using libtembraqt5::Thermogram;
using libtembraqt5::kSensorTemperatureWord;
using libtembraqt5::sensorWordCelsius;

QString RECORD_PATH;

QString defaultRecordPath()
{
    return QDir::homePath() + QStringLiteral("/TembraEvkViewer/output/");
}

QString computeRecordPath(const QString &iniFolder, const QDate &date)
{
    const QSettings settings(QStringLiteral("%1/%2").arg(iniFolder, QStringLiteral("QtGuiTembra.ini")),
                             QSettings::IniFormat);
    return settings.value(QStringLiteral("record_save_path"), defaultRecordPath()).toString()
        + date.toString(QStringLiteral("yyyyMMdd"));
}

void initRecordPath()
{
    // Once per run: a recording past midnight keeps the directory of the day the program started.
    if (RECORD_PATH.isEmpty())
        RECORD_PATH = computeRecordPath(programIniFolder(), QDate::currentDate());
}

namespace {

// "-1.23457e+38" is the longest number; the unsigned fields need at most 10 digits.
constexpr std::size_t kMaxNumberChars = 16;

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// A text stream rounds a value exactly halfway between two six-digit neighbours away from zero,
// std::to_chars to even. Such a tie has few binary digits below the point (v x 2^10 is whole)
// and lies between 1e-4 and 1e8, so almost every value is ruled out by the first test.
bool isSixDigitTie(float v)
{
    const double a = std::fabs(double(v));
    const double scaled = a * 1024.0;
    if (scaled != std::floor(scaled) || a < 1e-4 || a >= 1e8)
        return false;
    int digitsBeforePoint = -3; // 10^(d-1) <= a < 10^d
    while (a >= (digitsBeforePoint >= 0 ? kPowersOfTen[digitsBeforePoint] : 1.0 / kPowersOfTen[-digitsBeforePoint]))
        ++digitsBeforePoint;
    const int shift = 6 - digitsBeforePoint;
    if (shift >= 0) {
        // Exact: 24 bits of the float times 5^shift (at most 21 bits) fit a double's 53.
        const double y = a * kPowersOfTen[shift];
        return y - std::floor(y) == 0.5;
    }
    // Seven or eight digits before the point: a whole number below 10^8.
    const auto n = static_cast<qint64>(a);
    const qint64 unit = shift == -1 ? 10 : 100;
    return double(n) == a && n % unit == unit / 2;
}

// The fixed notation of values from 1e-4 up to 1e6 without std::to_chars: the six digits are
// a x 10^shift rounded, and that product is exact in a double (24 bits times 5^9 < 2^21).
// Returns nullptr for the values it leaves to the general path.
char *writeFixedNumber(char *p, float v)
{
    const double a = std::fabs(double(v));
    if (!(a >= 1e-4 && a < 1e6))
        return nullptr;
    int digitsBeforePoint = 1; // of the value: 10^(d-1) <= a < 10^d
    double y = 0.0;
    if (a >= 1.0) {
        while (a >= kPowersOfTen[digitsBeforePoint])
            ++digitsBeforePoint;
        y = a * kPowersOfTen[6 - digitsBeforePoint];
    } else {
        int shift = 6;
        for (y = a * kPowersOfTen[shift]; y < 1e5; y = a * kPowersOfTen[shift])
            if (++shift > 9)
                return nullptr;
        digitsBeforePoint = 6 - shift;
    }
    // y < 2^20, so adding one half is exact: ties go away from zero, as a text stream rounds.
    auto n = static_cast<quint32>(y + 0.5);
    if (n == 1000000) {
        if (digitsBeforePoint == 6)
            return nullptr; // 1e+06
        n = 100000;
        ++digitsBeforePoint;
    }
    // The six digits as one word, first digit first in memory, two digits a step: each number
    // writes eight bytes and may write past its own end (the line has room for the longest number
    // after every one); the next number writes over that.
    const auto pair = [](quint32 k) { return quint64(qFromLittleEndian<quint16>(kDigitPairs + 2 * k)); };
    quint64 text = pair(n / 10000) | pair(n / 100 % 100) << 16 | pair(n % 100) << 32;
    int length = 6;
    for (quint32 rest = n; rest % 10 == 0; rest /= 10)
        --length; // the first digit is never 0
    if (v < 0)
        *p++ = '-';
    if (digitsBeforePoint > 0) {
        if (length > digitsBeforePoint) {
            const int point = 8 * digitsBeforePoint;
            const quint64 before = text & ((quint64(1) << point) - 1);
            text = before | quint64('.') << point | (text >> point) << (point + 8);
        }
        qToUnaligned(qToLittleEndian(text), p);
        return p + (length > digitsBeforePoint ? length + 1 : digitsBeforePoint);
    }
    std::memcpy(p, "0.000", 5);
    p += 2 - digitsBeforePoint;
    qToUnaligned(qToLittleEndian(text), p);
    return p + length;
}

char *writeNumber(char *p, float v)
{
    if (char *end = writeFixedNumber(p, v))
        return end;
    if (!std::isfinite(v)) {
        const char *text = std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
        const std::size_t length = std::strlen(text);
        std::memcpy(p, text, length);
        return p + length;
    }
    if (v == 0.0f) { // -0 too, as a text stream writes it
        *p = '0';
        return p + 1;
    }
    if (isSixDigitTie(v)) {
        // Any value just past the tie rounds the way the text stream does.
        const double away = std::nextafter(double(v), v > 0 ? std::numeric_limits<double>::infinity()
                                                             : -std::numeric_limits<double>::infinity());
        return std::to_chars(p, p + kMaxNumberChars, away, std::chars_format::general, 6).ptr;
    }
    return std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::general, 6).ptr;
}

char *writeUnsigned(char *p, quint32 v)
{
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

// Header words 3 and 4 in single precision, 65535 (not 65536) apart, as the files have always
// carried them; out-of-range values end at the nearer end instead of an undefined conversion.
quint32 combinedHeaderValue(float word3, float word4)
{
    const float combined = word4 * 65535.0f + word3;
    if (!(combined > 0.0f))
        return 0;
    if (combined >= 4294967296.0f)
        return std::numeric_limits<quint32>::max();
    return static_cast<quint32>(combined);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

Recorder::Recorder(QWidget *parent, const QString &path)
    : QFileDialog(parent)
    , mRecordDirectory(path)
    , mClock(&QDateTime::currentDateTime)
{
}

Recorder::~Recorder() = default;

QString Recorder::chooseRecordDirectory()
{
    return handleChosenDirectory(QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), QStringLiteral("/home"),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
}

QString Recorder::handleChosenDirectory(const QString &chosen)
{
    if (!chosen.isEmpty())
        mRecordDirectory = chosen;
    return mRecordDirectory;
}

void Recorder::setClock(Clock clock)
{
    mClock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTime);
}

void Recorder::startRecording()
{
    // A second timer would count every second twice.
    if (mIsRecording)
        return;
    mStartTimeText = mClock().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    mRecordTimer = new QTimer(this);
    connect(mRecordTimer, &QTimer::timeout, this, &Recorder::durationIncrement);
    mRecordTimer->start(1000);
    mIsRecording = true;
    emit recordStateChanged(true, 0);
}

void Recorder::stopRecording()
{
    mIsRecording = false;
    if (mRecordTimer) {
        mRecordTimer->stop();
        // Later: the stop may come from a slot of this timer's own pulse.
        mRecordTimer->deleteLater();
        mRecordTimer = nullptr;
    }
    mRecordSeconds = 0;
    qCDebug(lcViewer) << "mFrameCounter: " << mFrameCounter;
    mFrameCounter = 0;
    emit recordStateChanged(false, 0);
}

void Recorder::durationIncrement()
{
    ++mRecordSeconds;
    emit recordEmitPulseInSec(mRecordSeconds);
}

void Recorder::recordFrame(const QString &name, const Thermogram<float> &frame, bool isAddHeader, uint targetX,
                           uint targetY, float targetTemperature)
{
    if (!mIsRecording)
        return;
    writeFrameLine(name, frame, isAddHeader, targetX, targetY, targetTemperature);
}

void Recorder::writeFrameLine(const QString &name, const Thermogram<float> &frame, bool isAddHeader,
                              uint targetX, uint targetY, float targetTemperature)
{
    const QDir directory(mRecordDirectory);
    if (!directory.exists()) {
        const QString absolute = QDir::cleanPath(directory.absolutePath());
        if (mFrameCounter > 0) {
            // Made or found with the first line: the lines counted so far went with it, and a
            // new directory would hold only the rest.
            qCWarning(lcViewer) << "[Recorder::writeFrameLine] The record directory is gone: " << absolute;
            fail(absolute, QStringLiteral("the directory was removed during the recording"));
            return;
        }
        qCDebug(lcViewer) << "The directory " << absolute << " does not exist. Try to create new directory.";
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(absolute).toStdString(), error);
        if (error || !directory.exists()) {
            qCWarning(lcViewer) << "Cannot create directory path...";
            fail(absolute, error ? QString::fromLocal8Bit(error.message().c_str())
                                 : QStringLiteral("the directory was not made"));
            return;
        }
    }

    const QString filePath = QDir::cleanPath(
        directory.filePath(safeFileNamePart(name) + QLatin1Char(' ') + mStartTimeText + QStringLiteral(".txt")));
    // Unbuffered: a short write or a full disk shows in write() itself, not in a later flush.
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        qCWarning(lcViewer) << "Open record file failure : " << filePath;
        fail(filePath, file.errorString());
        return;
    }
    const qint64 sizeBefore = file.size();
    formatFrameLine(mLine, mClock(), frame, isAddHeader, targetX, targetY, targetTemperature);
    errno = 0;
    const qint64 count = file.write(mLine);
    const int writeError = errno;
    bool written = count == mLine.size() && file.flush();
    // A write cut short reports no error of its own; the system's reason is in errno.
    QString reason = file.error() != QFileDevice::NoError || writeError == 0
        ? file.errorString()
        : QString::fromLocal8Bit(std::strerror(writeError));
    if (!written)
        file.resize(sizeBefore); // readers of the file never meet half a line
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        reason = file.errorString();
    }
    if (!written) {
        qCWarning(lcViewer) << "Write record file failure : " << filePath << reason;
        fail(filePath, reason);
        return;
    }
    ++mFrameCounter;
    emit recordEmitPulseInFrames(mFrameCounter);
}

void Recorder::fail(const QString &path, const QString &reason)
{
    stopRecording();
    emit recordFailed(path, reason);
}

QString Recorder::safeFileNamePart(const QString &name)
{
    QString part;
    const QVector<uint> codePoints = name.toUcs4();
    part.reserve(codePoints.size());
    for (const uint c : codePoints) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '.' || c == '_' || c == '-';
        part += kept ? QChar(char16_t(c)) : QLatin1Char('_');
    }
    if (part.isEmpty())
        return QStringLiteral("_");
    if (part.startsWith(QLatin1Char('.')))
        part[0] = QLatin1Char('_'); // no hidden files, and never "." or ".."
    return part;
}

QString Recorder::timeStampText(const QDateTime &time)
{
    // Qt's own ISO form leaves the offset out for local time.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QLatin1Char(offsetMinutes < 0 ? '-' : '+') + twoDigits(magnitude / 60) + QLatin1Char(':')
        + twoDigits(magnitude % 60);
}

QByteArray Recorder::numberText(float value)
{
    char buffer[kMaxNumberChars];
    return QByteArray(buffer, int(writeNumber(buffer, value) - buffer));
}

void Recorder::formatFrameLine(QByteArray &line, const QDateTime &time, const Thermogram<float> &frame,
                               bool isAddHeader, uint targetX, uint targetY, float targetTemperature)
{
    const std::vector<float> &header = frame.header;
    // Nothing is read past the frame's own header words or pixels; a missing word counts as 0.
    const auto headerWord = [&header](std::size_t k) { return k < header.size() ? header[k] : 0.0f; };
    const std::size_t pixelCount =
        std::min(std::size_t(frame.width) * std::size_t(frame.height), frame.data.size());
    const std::size_t headerColumns = isAddHeader ? frame.width : 0;
    const QByteArray stamp = timeStampText(time).toLatin1();

    const std::size_t bound = std::size_t(stamp.size()) + 8 * (kMaxNumberChars + 1)
        + (headerColumns + pixelCount) * (kMaxNumberChars + 1) + 1;
    line.resize(int(bound));
    char *const begin = line.data();
    char *p = begin;

    std::memcpy(p, stamp.constData(), std::size_t(stamp.size()));
    p += stamp.size();
    *p++ = ',';
    p = writeNumber(p, headerWord(0));
    *p++ = ',';
    p = writeNumber(p, headerWord(1) / 10000.0f);
    *p++ = ',';
    p = writeNumber(p, sensorWordCelsius(headerWord(kSensorTemperatureWord)));
    *p++ = ',';
    p = writeUnsigned(p, combinedHeaderValue(headerWord(3), headerWord(4)));
    *p++ = ',';
    p = writeUnsigned(p, targetX);
    *p++ = ',';
    p = writeUnsigned(p, targetY);
    *p++ = ',';
    p = writeNumber(p, std::round(targetTemperature * 10.0f) / 10.0f);
    *p++ = ',';
    // A result carries 80 header words; wider frames get 0 for the further columns, so every
    // line of a file has the same number of fields.
    for (std::size_t c = 0; c < headerColumns; ++c) {
        p = writeNumber(p, headerWord(c));
        *p++ = ',';
    }
    const float *pixels = frame.data.data();
    for (std::size_t k = 0; k < pixelCount; ++k) {
        if (k > 0)
            *p++ = ',';
        p = writeNumber(p, pixels[k]);
    }
    *p++ = '\n';
    line.resize(int(p - begin));
}
