#pragma once

#include <QString>

namespace libtembraqt5 {

// What a kit reported about itself and its default settings, copied out of the transport
// (TembraDevice) in one piece so that a reader in another thread never sees half of an update.
struct TembraDeviceInfo
{
    QString mSerialNumber = QStringLiteral("SN");
    QString mFirmwareVersion;
    QString mModuleName;
    int mModuleVariant = 9;
    int mDefaultGain = 1;
    int mDefaultEmissivity = 97;
    int mDefaultSensitivity = 100;
    int mDefaultTempOffset = 0;
    int mDefaultOtf = 0;
    QString mFilterLevel = QStringLiteral("Low");
    QString mColormap = QStringLiteral("INFERNO");
    int mRecordingAutostopBySec = 0;
    int mRecordingAutostopByFrames = 0;
};

} // namespace libtembraqt5
