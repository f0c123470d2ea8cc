/*
 * Picks a frame layout by payload size and reads little-endian words out of a payload.
 */
#include "framelayout.h"

namespace libtembraqt5 {

namespace {
// The four payload sizes are distinct, so the search order never changes the result.
constexpr const FrameLayout *kLayouts[] = {&kLayout80x62, &kLayout160x120, &kLayout50x50Long, &kLayout50x50};
} // namespace

const FrameLayout *frameLayoutForPayloadSize(int payloadBytes)
{
    for (const FrameLayout *layout : kLayouts) {
        if (layout->payloadBytes == payloadBytes)
            return layout;
    }
    return nullptr;
}

quint16 readUShortLE(const QByteArray &payload, int byteIndex)
{
    // The bound is size - 2 so that both bytes lie inside; a 4-byte payload, for example, allows
    // indexes 0..2.
    if (byteIndex < 0 || byteIndex > payload.size() - 2)
        return 0;
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    return quint16(bytes[byteIndex] | (bytes[byteIndex + 1] << 8));
}

} // namespace libtembraqt5
