/*
 * Buffers the incoming stream and turns each complete frame into one framed message, keeping any
 * remainder for the next chunk.
 */
#include "bareframewrapper.h"

#include "messagebuilder.h"

namespace libtembraqt5 {

QByteArray BareFrameWrapper::wrap(const QByteArray &chunk)
{
    mPending.append(chunk);
    QByteArray out;
    int offset = 0;
    while (mPending.size() - offset >= kFrameBytes) {
        // fromRawData avoids a copy here, and frameMessage appends the bytes into its own array
        // before mPending is trimmed.
        out.append(frameMessage(QByteArray::fromRawData(mPending.constData() + offset, kFrameBytes)));
        offset += kFrameBytes;
    }
    // Trimmed once after the loop, so the offsets stay valid while frames are cut.
    if (offset > 0)
        mPending.remove(0, offset);
    return out;
}

void BareFrameWrapper::reset()
{
    mPending.clear();
}

QByteArray BareFrameWrapper::frameMessage(const QByteArray &frame)
{
    QByteArray data(kLeadingBytes, '0');
    data.append(frame);
    return MessageBuilder::message("GFRA", data, MessageBuilder::Checksum::PLACEHOLDER);
}

} // namespace libtembraqt5
