/*
 * Implements the part shared by every kit transport: the store of the kit's identity and defaults,
 * and the write-then-close used at disconnection. Kit reports arrive through readingTembraInfoRRSE
 * as hexadecimal text pairs. These are decoded and matched against a small sensor-family table to
 * set the board flags and the module name, then stored under mInfoMutex. Ini values from the
 * controller arrive through applyIniParameters and overwrite the same defaults. Both methods take
 * a copy and release the lock before emitting, so a directly connected slot can call snapshot()
 * without blocking on the non-recursive mutex.
 */
#include "tembradevice.h"

#include "kitregisters.h"
#include "linklog.h"
#include "messagebuilder.h"

#include <cmath>

namespace libtembraqt5 {

namespace {

// One identity byte: two hexadecimal digits, else 0 (no sign, no blanks).
int hexValue(const QString &text)
{
    // A character outside Latin-1 cannot become a hex digit, so such text gives 0 like any other
    // malformed pair.
    return MessageBuilder::hexByteValue(text.toLatin1());
}

// Nearest integer, halves away from zero on both sides (qRound would take -2.5 to -2); NaN and
// values past the int range are held in range so that a wild ini value cannot overflow.
int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 2.0e9;
    // Clamping before lround guarantees the result fits in int. For example, -2.5 gives -3, 2.5
    // gives 3 and 1e12 gives 2000000000.
    return int(std::lround(qBound(-kLimit, value, kLimit)));
}

// How a matched family changes the two board flags: VANTREL_ONLY writes both, while the other two
// set one flag to true and leave the other as it was.
enum class BoardChange { VANTREL_ONLY, SET_QUARVEL, SET_VANTREL };

struct ModuleEntry
{
    int moduleCode;
    const char *name;
    int variant;
};

// Two sensor-type codes share one family. unknownWhenNotListed decides whether a module code
// missing from the list marks the module unknown.
struct SensorFamily
{
    int sensorTypes[2];
    BoardChange board;
    bool unknownWhenNotListed;
    // An entry with a null name is never matched; it only fills the array.
    ModuleEntry modules[3];
};

// A sensor type absent from this table leaves the module name, variant, unknown flag and board
// flags untouched.
const SensorFamily kSensorFamilies[] = {
    {{4, 5}, BoardChange::VANTREL_ONLY, true,
     {{0x13, "VK3310LA1 | ", 1}, {0x14, "VK3310LA2 | ", 2}, {0x15, "VK3310LA3 | ", 3}}},
    {{6, 7}, BoardChange::SET_QUARVEL, false,
     {{0x28, "VK3320LA1 | ", 7}, {0x29, "VK3320LA4 | ", 8}, {-1, nullptr, 9}}},
    {{8, 9}, BoardChange::SET_VANTREL, true,
     {{0x13, "VK3330LA1 | ", 1}, {0x14, "VK3330LA2 | ", 2}, {0x15, "VK3330LA3 | ", 3}}},
};

const SensorFamily *familyOf(int sensorType)
{
    // Linear scan: the first family that lists the code wins, and nullptr comes back when none
    // does.
    for (const SensorFamily &family : kSensorFamilies) {
        if (family.sensorTypes[0] == sensorType || family.sensorTypes[1] == sensorType)
            return &family;
    }
    return nullptr;
}

// "21" "05" -> 2.1.5: the digits of the first byte singly, the second byte as one number.
QString firmwareVersionText(const QString &fv)
{
    // A missing byte reads as 0, so "1A" alone gives 1.10.0.
    const int first = hexValue(fv.mid(0, 2));
    return QStringLiteral("%1.%2.%3").arg(first >> 4).arg(first & 0xF).arg(hexValue(fv.mid(2, 2)));
}

QString filterLevelName(const QString &filterLevel)
{
    // Matching ignores case; any other text, empty included, gives High.
    const QString lower = filterLevel.toLower();
    if (lower == QLatin1String("none"))
        return QStringLiteral("None");
    if (lower == QLatin1String("low"))
        return QStringLiteral("Low");
    return QStringLiteral("High");
}

QString colormapName(const QString &colormap)
{
    static const struct
    {
        const char *spelling;
        const char *name;
    } kSpellings[] = {
        {"heated_iron", "HEATED_IRON"}, {"heatediron", "HEATED_IRON"}, {"black_body", "BLACK_BODY"},
        {"blackbody", "BLACK_BODY"},    {"plasma", "PLASMA"},          {"coolwarm", "COOLWARM"},
        {"cool_warm", "COOLWARM"},      {"iron_glow", "IRON_GLOW"},    {"ironglow", "IRON_GLOW"},
        {"grayscale", "GRAYSCALE"},     {"gray_scale", "GRAYSCALE"},   {"bone", "BONE"},
        {"bezier", "BEZIER"},           {"ocean", "OCEAN"},            {"rainbow", "RAINBOW"},
        {"summer", "SUMMER"},
    };
    const QString lower = colormap.toLower();
    for (const auto &entry : kSpellings) {
        if (lower == QLatin1String(entry.spelling))
            return QString::fromLatin1(entry.name);
    }
    // Matching ignores case; an unknown or empty name falls back to INFERNO.
    return QStringLiteral("INFERNO");
}


} // namespace

TembraDevice::TembraDevice(QObject *parent) : QObject(parent) {}

TembraDevice::~TembraDevice() = default;

TembraDeviceInfo TembraDevice::snapshot() const
{
    // Copying under the lock means a GUI-thread reader never sees a record half-written by the
    // transport thread.
    std::lock_guard<std::mutex> lock(mInfoMutex);
    return mInfo;
}

void TembraDevice::handleWriteAndClose(QByteArray dataOut)
{
    // On a closed port the write is only refused, and the close below still follows.
    handleWriteRequest(dataOut);
    // The flush runs only while open. A flush timeout is logged but does not prevent the close, so
    // the method always ends with close().
    if (isOpen() && !flushWrites(kFlushTimeoutMs))
        qCWarning(lcLink) << "[TembraDevice::handleWriteAndClose] Last message not flushed within" << kFlushTimeoutMs
                          << "ms";
    close();
}

void TembraDevice::readingTembraInfoRRSE(QString mt, QString sn, QString fv, QString gain, QString emissivity,
                                         QString sensitivity, QString tempOffset, QString tembraType, QString otf)
{
    const int sensorType = hexValue(tembraType);
    const int moduleCode = hexValue(mt);
    TembraDeviceInfo info;
    {
        std::lock_guard<std::mutex> lock(mInfoMutex);
        mInfo.mFirmwareVersion = firmwareVersionText(fv);
        // The serial is appended only while the stored number reads exactly "SN", so a repeated
        // report does not append it twice.
        if (mInfo.mSerialNumber == QLatin1String("SN"))
            mInfo.mSerialNumber.append(sn);
        if (const SensorFamily *family = familyOf(sensorType)) {
            switch (family->board) {
            case BoardChange::VANTREL_ONLY:
                mIsQuarvel = false;
                mIsVantrel = true;
                break;
            case BoardChange::SET_QUARVEL: mIsQuarvel = true; break;
            case BoardChange::SET_VANTREL: mIsVantrel = true; break;
            }
            const ModuleEntry *found = nullptr;
            // The loop keeps the last match and skips null-named entries.
            for (const ModuleEntry &module : family->modules) {
                if (module.name && module.moduleCode == moduleCode)
                    found = &module;
            }
            // With no match, the name is cleared and the variant falls back to 9.
            mInfo.mModuleName = found ? QString::fromLatin1(found->name) : QString();
            mInfo.mModuleVariant = found ? found->variant : 9;
            // In a family whose unknownWhenNotListed is false, an unmatched code clears the
            // unknown flag rather than setting it.
            mIsUnknownModule = !found && family->unknownWhenNotListed;
        }
        // These overwrite any ini defaults applied earlier; whichever of this method and
        // applyIniParameters runs last decides the stored defaults.
        mInfo.mDefaultGain = hexValue(gain);
        mInfo.mDefaultEmissivity = hexValue(emissivity);
        mInfo.mDefaultSensitivity = hexValue(sensitivity);
        mInfo.mDefaultOtf = hexValue(otf);
        mInfo.mDefaultTempOffset = offsetTenthsOfByte(hexValue(tempOffset));
        // The copy lets the debug lines below read the values without holding the lock.
        info = mInfo;
    }
    qCDebug(lcLink) << "readingTembraInfo:: tembratype = " << sensorType;
    qCDebug(lcLink) << "readingTembraInfo:: moduleType = " << moduleCode;
    qCDebug(lcLink) << "readingTembraInfo:: mSerialNumber = " << info.mSerialNumber;
    qCDebug(lcLink) << "Firmware Version = " << info.mFirmwareVersion;
    qCDebug(lcLink) << "Module Type = " << info.mModuleName;
    qCDebug(lcLink) << "mDefaultGain = " << info.mDefaultGain;
    qCDebug(lcLink) << "mDefaultEmissivity = " << info.mDefaultEmissivity;
    qCDebug(lcLink) << "mDefaultSensitivity = " << info.mDefaultSensitivity;
    qCDebug(lcLink) << "mDefaultOtf = " << info.mDefaultOtf;
    qCDebug(lcLink) << "mDefaultTempOffset(readingTembraInfoRRSE) = " << info.mDefaultTempOffset;
    emit tembraInfoReady();
}

void TembraDevice::setBoardFlags(bool quarvel, bool vantrel)
{
    // Writes both flags every time, unlike the family table, which may leave one of them
    // unchanged.
    mIsQuarvel = quarvel;
    mIsVantrel = vantrel;
}

void TembraDevice::applyIniParameters(bool hasInitFile, float gain, float emissivity, float sensitivity,
                                      float tempOffset, float otf, QString filterLevel, QString colormap,
                                      bool recordAddHeader, int recordingAutostopBySec,
                                      int recordingAutostopByFrames)
{
    qCDebug(lcLink) << "hasInitFile: " << hasInitFile;
    qCDebug(lcLink) << "is_record_add_header: " << recordAddHeader;
    qCDebug(lcLink) << "gain: " << gain;
    qCDebug(lcLink) << "emissivity: " << emissivity;
    qCDebug(lcLink) << "sensitivity: " << sensitivity;
    qCDebug(lcLink) << "temp_offset: " << tempOffset;
    qCDebug(lcLink) << "filter_level: " << filterLevel;
    qCDebug(lcLink) << "colormap: " << colormap;
    qCDebug(lcLink) << "recording_autostop_by_sec: " << recordingAutostopBySec;
    qCDebug(lcLink) << "recording_autostop_by_frames: " << recordingAutostopByFrames;

    // The offset is rounded to tenths before the range check, e.g. 1.25 becomes 12.5 and then 13.
    int tenths = roundToInt(double(tempOffset) * 10.0);
    // Without an ini file the offset is never stored, so it is neither checked nor warned about.
    if (hasInitFile && !offsetTenthsFit(tenths)) {
        tenths = clampOffsetTenths(tenths);
        qCWarning(lcLink) << "temp_offset out of range, clamped to" << tenths / 10.0;
    }

    {
        std::lock_guard<std::mutex> lock(mInfoMutex);
        if (hasInitFile) {
            // Unit conversions: a gain of 1.5 reaches gainCodeOfPercent as 150, an emissivity of
            // 95.4 becomes 95, a sensitivity of 0.85 becomes 85, and an otf of 0.3 becomes 30,
            // since rounding absorbs float error such as 30.000001.
            mInfo.mDefaultGain = gainCodeOfPercent(roundToInt(double(gain) * 100.0));
            mInfo.mDefaultEmissivity = roundToInt(double(emissivity));
            mInfo.mDefaultSensitivity = roundToInt(double(sensitivity) * 100.0);
            mInfo.mDefaultOtf = roundToInt(double(otf) / 0.01);
            mInfo.mDefaultTempOffset = tenths;
        }
        // Filter, colormap and autostop limits are taken whether or not an ini file exists.
        mInfo.mFilterLevel = filterLevelName(filterLevel);
        mInfo.mColormap = colormapName(colormap);
        mInfo.mRecordingAutostopBySec = recordingAutostopBySec;
        mInfo.mRecordingAutostopByFrames = recordingAutostopByFrames;
    }
    if (!hasInitFile)
        mNoIniDefaults = true;
    // Emitted after the lock is released, with hasInitFile passed on as the signal's isForceInit.
    emit tembraIniReady(hasInitFile);
}

} // namespace libtembraqt5
