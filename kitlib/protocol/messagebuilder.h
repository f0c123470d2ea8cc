#pragma once

#include <QByteArray>

#include <cstddef>

namespace libtembraqt5 {

// Builds kit protocol messages: '#', LENGTH, COMMAND, data, then a checksum or "XXXX".
// The only place where messages are put together.
class MessageBuilder
{
public:
    enum class Checksum { COMPUTED, PLACEHOLDER };

    // Sum of the byte values, upper-case hexadecimal, zero-filled to at least four digits.
    static QByteArray checksum(const QByteArray &body);

    // The four LENGTH digits for a message with this many data bytes.
    static QByteArray lengthField(int dataBytes);

    // A complete message; the command is four letters. A computed checksum keeps its low four
    // digits, as the field holds no more (a frame's bytes sum past FFFF).
    static QByteArray message(const QByteArray &command, const QByteArray &data, Checksum checksumMode);

    // WREG of one value to one register.
    static QByteArray registerWrite(int address, int value, Checksum checksumMode);

    // True for a WREG to this register, whatever the value and the checksum.
    static bool isRegisterWrite(const QByteArray &frame, int address);

    // RRSE of count registers, the list closed by its end mark.
    static QByteArray seriesRead(const int *addresses, size_t count, Checksum checksumMode);

    // Two upper-case hexadecimal digits; the caller keeps value within 0..255.
    static QByteArray hexByte(int value);

    // The reverse for received bytes: exactly two hexadecimal digits of either case give 0..255;
    // anything else (a sign, a blank, one or three characters) gives 0.
    static int hexByteValue(const QByteArray &text);
};

} // namespace libtembraqt5
