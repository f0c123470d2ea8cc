#include "messagebuilder.h"

namespace libtembraqt5 {

QByteArray MessageBuilder::checksum(const QByteArray &body)
{
    unsigned long sum = 0;
    for (const char c : body)
        sum += uchar(c);
    return QByteArray::number(qulonglong(sum), 16).toUpper().rightJustified(4, '0');
}

QByteArray MessageBuilder::lengthField(int dataBytes)
{
    Q_ASSERT(dataBytes >= 0 && dataBytes <= 0xFFFF - 8); // four digits hold at most FFFF
    return QByteArray::number(4 + dataBytes + 4, 16).toUpper().rightJustified(4, '0');
}

QByteArray MessageBuilder::message(const QByteArray &command, const QByteArray &data, Checksum checksumMode)
{
    QByteArray body;
    body.reserve(8 + data.size());
    body.append(lengthField(data.size())).append(command).append(data);
    QByteArray out;
    out.reserve(1 + body.size() + 4);
    out.append('#').append(body);
    out.append(checksumMode == Checksum::COMPUTED ? checksum(body) : QByteArray("XXXX"));
    return out;
}

QByteArray MessageBuilder::hexByte(int value)
{
    Q_ASSERT(value >= 0 && value <= 0xFF);
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

} // namespace libtembraqt5
