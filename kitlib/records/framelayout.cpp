#include "framelayout.h"

namespace libtembraqt5 {

namespace {
constexpr FrameLayout kLayouts[] = {
    {10240, 80, 62, 1, 160, 160, 320, 80},
    {39680, 160, 120, 3, 960, 320, 1280, 160},
    {5320, 50, 50, 1, 160, 160, 320, 50},
    {5200, 50, 50, 1, 100, 100, 200, 50},
};
} // namespace

const FrameLayout *frameLayoutForPayloadSize(int payloadBytes)
{
    for (const FrameLayout &layout : kLayouts) {
        if (layout.payloadBytes == payloadBytes)
            return &layout;
    }
    return nullptr;
}

quint16 readUShortLE(const QByteArray &payload, int byteIndex)
{
    if (byteIndex < 0 || byteIndex > payload.size() - 2)
        return 0;
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    return quint16(bytes[byteIndex] | (bytes[byteIndex + 1] << 8));
}

} // namespace libtembraqt5
