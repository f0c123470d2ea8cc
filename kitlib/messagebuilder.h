#pragma once

#include <QByteArray>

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

    // A complete message; the command is four letters.
    static QByteArray message(const QByteArray &command, const QByteArray &data, Checksum checksumMode);

    // Two upper-case hexadecimal digits; the caller keeps value within 0..255.
    static QByteArray hexByte(int value);

    // The reverse for received bytes: exactly two hexadecimal digits of either case give 0..255;
    // anything else (a sign, a blank, one or three characters) gives 0.
    static int hexByteValue(const QByteArray &text);
};

} // namespace libtembraqt5
