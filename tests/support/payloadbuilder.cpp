/*
 * Builds raw frame payloads for tests as little-endian 16-bit words. payloadWithWords fills each
 * word from a callback, and the other builders are callbacks over it. framePayload asks the
 * library's layout table for the header and pixel byte offsets of a payload size and puts the
 * given words there, with zero everywhere else. uniformFramePayload fills every pixel of that
 * layout with one value.
 */
#include "payloadbuilder.h"

#include "framelayout.h"

namespace tembratest {

QByteArray payloadWithWords(int payloadBytes, const std::function<quint16(int)> &wordAt)
{
    QByteArray payload(payloadBytes, '\0');
    // The test 2*i+1 < payloadBytes stops at the last whole word, so an odd trailing byte stays 0;
    // for example, 7 bytes give words 0..2 and leave byte 6 zero.
    for (int i = 0; 2 * i + 1 < payloadBytes; ++i) {
        const quint16 w = wordAt(i);
        payload[2 * i] = char(w & 0xFF);
        payload[2 * i + 1] = char(w >> 8);
    }
    return payload;
}

QByteArray indexPayload(int payloadBytes)
{
    return payloadWithWords(payloadBytes, [](int i) { return quint16(i); });
}

QByteArray framePayload(int payloadBytes, const std::vector<quint16> &headerWords,
                        const std::vector<quint16> &pixels)
{
    const libtembraqt5::FrameLayout *layout = libtembraqt5::frameLayoutForPayloadSize(payloadBytes);
    Q_ASSERT(layout);
    // The layout gives byte offsets, and halving turns them into the word indices that the
    // callback receives.
    const int headerStart = layout->headerOffset / 2;
    const int headerWordCount = layout->headerBytes / 2;
    const int pixelStart = layout->pixelOffset / 2;
    return payloadWithWords(payloadBytes, [&](int i) -> quint16 {
        if (i >= headerStart && i < headerStart + headerWordCount) {
            const std::size_t k = std::size_t(i - headerStart);
            return k < headerWords.size() ? headerWords[k] : 0;
        }
        if (i >= pixelStart) {
            const std::size_t k = std::size_t(i - pixelStart);
            return k < pixels.size() ? pixels[k] : 0;
        }
        return 0;
    });
}

QByteArray uniformFramePayload(int payloadBytes, quint16 deciKelvin, quint16 dieTemperature, quint16 frameCounter)
{
    const libtembraqt5::FrameLayout *layout = libtembraqt5::frameLayoutForPayloadSize(payloadBytes);
    Q_ASSERT(layout);
    const std::vector<quint16> pixels(std::size_t(layout->columns * layout->rows), deciKelvin);
    return framePayload(payloadBytes, {frameCounter, 33000, dieTemperature, 0, 0}, pixels);
}

} // namespace tembratest
