/*
 * Parses the kit's serial byte stream into messages and hands each one on by command.
 * processNewDataPacket runs every chunk, whatever its size, through a state machine. Its partial
 * LENGTH, COMMAND, data and checksum fields live in members between calls, so one message may span
 * many chunks and one chunk may hold many messages. Once a message is complete, the machine resets
 * and handleReceivedMessage decodes the data for that command and emits the matching signal, with
 * OVEN and HOST going through handleSmartDeviceMessage. parseUpperHex reads the LENGTH field and
 * the smart device bytes.
 */
#include "serialprocessor.h"

#include "framebacklog.h"
#include "framelayout.h"
#include "kitregisters.h"
#include "messagebuilder.h"
#include "protocollog.h"

#include <cstring>
#include <utility>

namespace libtembraqt5 {

namespace {
// Width of each of the LENGTH, COMMAND and checksum fields, in characters.
constexpr int kFieldChars = 4;

} // namespace

SerialProcessor::SerialProcessor(QObject *parent) : QObject(parent)
{
    // The name tables are built under std::call_once, so constructing several processors still
    // builds them only once.
    initializeEnumNames();
    // Starts in state 0 with every partial field empty.
    reset();
}

// Reads text as an upper-case hexadecimal number, so "0010" gives 16. Any other character,
// lower-case digits included, gives -1, and empty text gives 0.
int SerialProcessor::parseUpperHex(const QByteArray &text)
{
    // Unsigned so that an over-long text wraps instead of overflowing; callers pass at most four digits.
    uint value = 0;
    for (const char c : text) {
        // The protocol's own numbers are upper case only.
        if (c >= '0' && c <= '9')
            value = value * 16 + uint(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + uint(c - 'A' + 10);
        else
            return -1;
    }
    return int(value);
}

// Returns to state 0, which waits for '#'. A data length of -1 and an empty command mark that
// nothing has been parsed yet.
void SerialProcessor::reset()
{
    mState = 0;
    mLengthChars.clear();
    mDataLength = -1;
    mCommandChars.clear();
    mCommand.reset();
    mData.clear();
    mChecksumChars.clear();
}

void SerialProcessor::handleTembraEvkStateChanged(TembraEvkState newState)
{
    Q_UNUSED(newState); // the parser works the same in every state
}

// Runs the machine over one chunk. The call returns only when a byte-taking state finds the chunk
// used up, so every complete message in the chunk is handled before the call ends, and a partial
// one resumes on the next call.
void SerialProcessor::processNewDataPacket(QByteArray newPacket)
{
    const char *cursor = newPacket.constData();
    const char *const end = cursor + newPacket.size();

    // States 0, 1, 3, 5 and 6 take bytes and wait at the end of the chunk; 2, 4, 7 and 8 run at once.
    while (true) {
        switch (mState) {
        case 0: {
            if (cursor == end)
                return;
            // memchr finds the start marker in one pass, and the cursor then moves just past it.
            const void *hash = std::memchr(cursor, '#', std::size_t(end - cursor));
            if (!hash)
                return; // everything before a '#' is dropped silently
            cursor = static_cast<const char *>(hash) + 1;
            mState = 1;
            break;
        }
        case 1:
            if (cursor == end)
                return;
            // LENGTH is taken one character at a time, so its four digits may arrive split over
            // chunks.
            mLengthChars.append(*cursor++);
            if (mLengthChars.size() == kFieldChars)
                mState = 2;
            break;
        case 2: {
            // LENGTH counts eight characters besides the data. For example, "0010" (16) leaves 8
            // data bytes, while a value under 8 or a field that is not upper-case hex starts over.
            const int length = parseUpperHex(mLengthChars);
            if (length < 0) {
                qCWarning(lcProtocol) << "[SerialProcessor::processNewDataPacket] Length Parse Error!";
                // After a reset the loop goes on in state 0 within the same chunk and searches for
                // the next '#' from the cursor, which is already past the rejected field.
                reset();
                break;
            }
            mDataLength = length - 8;
            if (mDataLength < 0) {
                qCWarning(lcProtocol) << "[SerialProcessor::processNewDataPacket] Parsed data length is negative!";
                reset();
                break;
            }
            mState = 3;
            break;
        }
        case 3:
            if (cursor == end)
                return;
            mCommandChars.append(*cursor++);
            if (mCommandChars.size() == kFieldChars)
                mState = 4;
            break;
        case 4: {
            // A QByteArray's constData ends in a NUL, which valueOf needs to end its exact
            // comparison of the four letters.
            const std::optional<EvkCommand> command = EvkCommandNames::valueOf(mCommandChars.constData());
            if (!command) {
                qCWarning(lcProtocol) << "[SerialProcessor::processNewDataPacket] Parsed bad command. Buffer: "
                                      << mCommandChars;
                reset();
                break;
            }
            mCommand = command;
            // A zero data length goes straight to the checksum. Otherwise reserve sizes mData
            // once, so the appends in state 5 do not reallocate.
            if (mDataLength > 0) {
                mData.reserve(mDataLength);
                mState = 5;
            } else {
                mState = 6;
            }
            break;
        }
        case 5: {
            if (cursor == end)
                return;
            // Take the whole slice of data that this chunk holds at once.
            const int wanted = mDataLength - mData.size();
            // Takes at most what the chunk still holds. For example, 10240 bytes wanted with 3000
            // left takes 3000 and waits in state 5 for the next chunk.
            const int take = int(qMin<qint64>(wanted, end - cursor));
            mData.append(cursor, take);
            cursor += take;
            if (mData.size() == mDataLength)
                mState = 6;
            break;
        }
        case 6:
            if (cursor == end)
                return;
            // The checksum field is also taken one character at a time across chunks, and its
            // value is kept only until state 7.
            mChecksumChars.append(*cursor++);
            if (mChecksumChars.size() == kFieldChars)
                mState = 7;
            break;
        case 7:
            // The checksum is not checked: the message counts as received whatever it holds.
            mState = 8;
            break;
        case 8: {
            // Reset before handing over, so a handler that feeds bytes back finds a clean machine.
            const EvkCommand command = *mCommand;
            // Moving the data out empties mData, and reset clears the rest, so the locals alone
            // carry the message to the handler.
            const QByteArray data = std::move(mData);
            reset();
            handleReceivedMessage(command, data);
            break;
        }
        // Any state number outside 0..8 starts over.
        default:
            reset();
            break;
        }
    }
}

// Reads the first two data characters as a command byte and the next two as a value, then emits
// both with the raw data.
void SerialProcessor::handleSmartDeviceMessage(const char *logText, const QByteArray &data)
{
    qCDebug(lcProtocol) << logText << data.size();
    // A field that is not upper-case hex parses to -1, which the mask turns into 255. A field
    // missing because the data is short parses to 0.
    const int cmd = parseUpperHex(data.mid(0, 2)) & 0xFF;
    const int value = parseUpperHex(data.mid(2, 2)) & 0xFF;
    emit newSmartDeviceControl(data, cmd, value);
}

// Decodes one complete message according to its command. A reply with the wrong length is logged
// and emits nothing, and a command without a case here is only logged.
void SerialProcessor::handleReceivedMessage(EvkCommand command, const QByteArray &data)
{
    // Decoded only for the text replies: a frame's payload is never turned into text.
    auto asText = [&data] { return QString::fromUtf8(data); };
    switch (command) {
    // WREG and WRSE replies are only logged, and their signals carry no arguments.
    case EvkCommand::WREG: {
        const QString text = asText();
        qCDebug(lcProtocol) << "WREG received: " << text;
        if (data.isEmpty())
            qCDebug(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Got WREG" << "(Empty)";
        else
            qCDebug(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Got WREG" << text;
        emit newWREG();
        break;
    }
    case EvkCommand::RREG:
        // RREG carries one register value as two hex digits, which hexByteValue accepts in either
        // case.
        if (data.size() == 2) {
            emit newRREG(MessageBuilder::hexByteValue(data));
        } else {
            qCWarning(lcProtocol) << "[SerialProcessor::handleReceivedMessage]" << "Wrong length for RREG";
        }
        break;
    case EvkCommand::WRSE: {
        const QString text = asText();
        qCDebug(lcProtocol) << "WRSE received: " << text;
        if (data.isEmpty())
            qCDebug(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Got WRSE" << "(Empty)";
        else
            qCDebug(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Got WRSE" << text;
        emit newWRSE();
        break;
    }
    case EvkCommand::RRSE: {
        const QString text = asText();
        qCDebug(lcProtocol) << "RRSE received: " << text;
        qCDebug(lcProtocol) << "dataBytes.length: " << data.size();
        // Each register comes back as its address and its value, two hexadecimal digits each.
        if (data.size() != int(kIdentityRegisters.size()) * 4) {
            qCWarning(lcProtocol) << "[SerialProcessor::handleReceivedMessage]" << "Wrong length for RRSE";
            break;
        }
        qCDebug(lcProtocol) << "dataStr: " << text;
        // Values are taken by position, in the order of the request.
        auto value = [&data](int group) { return QString::fromLatin1(data.mid(group * 4 + 2, 2)); };
        const QString mt = value(0);
        QString sn;
        // Groups 1..6 give a twelve-character serial number, and groups 7 and 8 give the firmware
        // version, each joined in request order.
        for (int g = 1; g <= 6; ++g)
            sn += value(g);
        const QString fv = value(7) + value(8);
        const QString gain = value(9);
        const QString emissivity = value(10);
        const QString sensitivity = value(11);
        const QString tempOffset = value(12);
        const QString tembraType = value(13);
        const QString otf = value(14);
        qCDebug(lcProtocol) << "mt: " << mt;
        qCDebug(lcProtocol) << "emissivity: " << emissivity;
        qCDebug(lcProtocol) << "sensitivity: " << sensitivity;
        qCDebug(lcProtocol) << "tempOffset: " << tempOffset;
        qCDebug(lcProtocol) << "gain: " << gain;
        qCDebug(lcProtocol) << "otf: " << otf;
        qCDebug(lcProtocol) << "SN: " << sn;
        qCDebug(lcProtocol) << "FV: " << fv;
        emit newRRSE(mt, sn, fv, gain, emissivity, sensitivity, tempOffset, tembraType, otf);
        break;
    }
    case EvkCommand::GFRA: {
        const Thermogram<ushort> frame(data);
        if (frame.isEmpty()) {
            qCWarning(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Got empty thermogram after parsing!";
            break;
        }
        // With no backlog set, every frame goes out; otherwise only the frames that tryHandOn
        // accepts are emitted.
        if (!mFrameBacklog || mFrameBacklog->tryHandOn())
            emit newThermogramReady(data, frame);
        // Emitted for every non-empty frame, including one the backlog held back. The first flag
        // is true for a 39680-byte payload and the second for 5200, so the 80 x 62 and long 50 x
        // 50 payloads give false, false.
        emit tembraTypeChange(data.size() == kLayout160x120.payloadBytes, data.size() == kLayout50x50.payloadBytes);
        break;
    }
    case EvkCommand::OVEN:
        handleSmartDeviceMessage("[SerialProcessor::handleReceivedMessage] Got OVEN, length = ", data);
        break;
    case EvkCommand::HOST:
        handleSmartDeviceMessage("[SerialProcessor::handleReceivedMessage] Got HOST, length = ", data);
        break;
    default:
        qCWarning(lcProtocol) << "[SerialProcessor::handleReceivedMessage] Received cmd ("
                              << EvkCommandNames::nameOf(command) << ") not currenty supported/recognised";
        break;
    }
}

} // namespace libtembraqt5
