#pragma once

#include <QString>

namespace libtembraqt5 {

// Device defaults taken from the ini file, handed on to the transport (TembraDevice).
struct IniDefaults
{
    bool defaultSettings = false;
    float gain = 1.0f;
    float emissivity = 0.97f; // percent once filled from an ini record
    float sensitivity = 1.0f;
    float tempOffset = 0.0f;
    float otf = 0.0f;
    bool hasInitFile = false;
    QString filterLevel = QStringLiteral("Low");
    QString colormap = QStringLiteral("INFERNO");
    bool recordAddHeader = false;
    int recordingAutostopBySec = 0;
    int recordingAutostopByFrames = 0;
};

} // namespace libtembraqt5
