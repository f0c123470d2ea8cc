/*
 * Formats and parses the hexadecimal text fields of kit protocol messages: lengths, checksums,
 * single bytes and whole messages.
 */
#include "messagebuilder.h"

namespace libtembraqt5 {

namespace {
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks any non-hex character so that hexByteValue can reject the pair.
    return -1;
}
} // namespace

QByteArray MessageBuilder::checksum(const QByteArray &body)
{
    unsigned long sum = 0;
    // Bytes are summed as unsigned, so values above 0x7F count as 128..255. A sum above FFFF gives
    // more than four digits. Example: "0008ABCD" sums to 466, which gives "01D2".
    for (const char c : body)
        sum += uchar(c);
    return QByteArray::number(qulonglong(sum), 16).toUpper().rightJustified(4, '0');
}

QByteArray MessageBuilder::lengthField(int dataBytes)
{
    Q_ASSERT(dataBytes >= 0 && dataBytes <= 0xFFFF - 8); // four digits hold at most FFFF
    // Example: 3 data bytes give 4 + 3 + 4 = 11, written "000B".
    return QByteArray::number(4 + dataBytes + 4, 16).toUpper().rightJustified(4, '0');
}

QByteArray MessageBuilder::message(const QByteArray &command, const QByteArray &data, Checksum checksumMode)
{
    QByteArray body;
    body.reserve(8 + data.size());
    // The checksum covers length, command and data but not the leading '#'.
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
    // The mask keeps the output at two digits even where the assert is compiled out; for example,
    // 10 gives "0A".
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

int MessageBuilder::hexByteValue(const QByteArray &text)
{
    if (text.size() != 2)
        return 0;
    const int high = hexDigitValue(text.at(0));
    const int low = hexDigitValue(text.at(1));
    // Since "00" also gives 0, a caller cannot tell a zero byte from malformed text.
    return high < 0 || low < 0 ? 0 : high * 16 + low;
}

} // namespace libtembraqt5
