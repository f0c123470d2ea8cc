#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace libtembraqt5 {

// The kit's registers as the controller, the transports and the simulator all see them.

// Addresses.
constexpr int kRegisterCapture = 0xB1;
constexpr int kRegisterFirmwareHigh = 0xB2;
constexpr int kRegisterFirmwareLow = 0xB3;
constexpr int kRegisterFpsDivider = 0xB4;
constexpr int kRegisterGain = 0xB9;
constexpr int kRegisterSensorType = 0xBA;
constexpr int kRegisterModuleCode = 0xBB;
constexpr int kRegisterSensitivity = 0xC2;
constexpr int kRegisterEmissivity = 0xCA;
constexpr int kRegisterTempOffset = 0xCB;
constexpr int kRegisterOtf = 0xCD;
constexpr int kRegisterFilterD0 = 0xD0;
constexpr int kRegisterFilter20 = 0x20;
constexpr int kRegisterFilter25 = 0x25;
constexpr int kRegisterTargetCommit = 0xD4;
constexpr int kRegisterReduceNetd = 0xD5;
constexpr int kRegisterTargetColumn = 0xD6;
constexpr int kRegisterTargetRow = 0xD7;
constexpr int kRegisterSerialFirst = 0xE0; // six bytes, E0 to E5
constexpr int kSerialNumberBytes = 6;

// An address list of a series read or write ends with this.
constexpr int kRegisterListEnd = 0xFF;

// Values of the capture register.
constexpr int kCaptureStop = 0x00;
constexpr int kCaptureSingle = 0x01;
constexpr int kCaptureContinuous = 0x03;

// The identity and defaults the controller asks for at connection, in the order of the reply.
constexpr std::array<int, 15> kIdentityRegisters = {
    kRegisterModuleCode,      kRegisterSerialFirst,     kRegisterSerialFirst + 1, kRegisterSerialFirst + 2,
    kRegisterSerialFirst + 3, kRegisterSerialFirst + 4, kRegisterSerialFirst + 5, kRegisterFirmwareHigh,
    kRegisterFirmwareLow,     kRegisterGain,            kRegisterEmissivity,      kRegisterSensitivity,
    kRegisterTempOffset,      kRegisterSensorType,      kRegisterOtf,
};

// Gain: automatic, or one of three fixed steps chosen by index (0 to 2) or by factor.
constexpr int kGainAuto = 0x01;
struct GainStep
{
    int percent; // the factor in hundredths
    int code;
};
constexpr std::array<GainStep, 3> kGainSteps = {{{25, 0x02}, {50, 0x03}, {100, 0x04}}};

// The register code of gain step index; 0 for an index that is no step.
constexpr int gainCodeOfIndex(int index)
{
    return index >= 0 && index < int(kGainSteps.size()) ? kGainSteps[size_t(index)].code : 0x00;
}

// The register code of a factor in hundredths; automatic for a factor that is no step.
constexpr int gainCodeOfPercent(int percent)
{
    for (const GainStep &step : kGainSteps) {
        if (step.percent == percent)
            return step.code;
    }
    return kGainAuto;
}

// The temperature offset: tenths of a degree in one signed byte. Out-of-range values are held at
// the nearest end, never wrapped (wrapping would send +13.0 as -12.6).
constexpr int kOffsetTenthsMin = -128;
constexpr int kOffsetTenthsMax = 127;

constexpr bool offsetTenthsFit(int tenths)
{
    return tenths >= kOffsetTenthsMin && tenths <= kOffsetTenthsMax;
}

constexpr int clampOffsetTenths(int tenths)
{
    return std::clamp(tenths, kOffsetTenthsMin, kOffsetTenthsMax);
}

// The register byte of a number of tenths.
constexpr int offsetByteOfTenths(int tenths)
{
    return clampOffsetTenths(tenths) & 0xFF;
}

// The tenths a register byte stands for.
constexpr int offsetTenthsOfByte(int byte)
{
    return qint8(quint8(byte));
}

} // namespace libtembraqt5
