// Feeds arbitrary bytes, cut into arbitrary chunks, to the kit receive machine.
// Input: the low three bits of byte 0 pick how many chunk-size bytes follow (1..8); those bytes (+1)
// are the chunk sizes, used in turn; the rest is the stream. With the top bit of byte 0 set, stream
// bytes 0xE0 and up stand for the command names, 0xDF for a '#' with a LENGTH that fits the rest of
// the stream, and 0xDE plus one byte for a whole frame message of one of the four frame sizes, so
// that the fuzzer reaches the per-command handling without guessing letters or long payloads.
#include "messagebuilder.h"
#include "serialprocessor.h"
#include "tembraenums.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace libtembraqt5;

namespace {

struct Dispatched
{
    EvkCommand command;
    QByteArray data;
};

class CheckingProcessor : public SerialProcessor
{
public:
    explicit CheckingProcessor(bool handle) : mHandle(handle) {}
    QList<Dispatched> messages;

protected:
    void handleReceivedMessage(EvkCommand command, const QByteArray &data) override
    {
        messages.append({command, data});
        if (mHandle)
            SerialProcessor::handleReceivedMessage(command, data);
    }

private:
    bool mHandle;
};

void fail(const char *why)
{
    std::fprintf(stderr, "fuzz_serialprocessor: %s\n", why);
    std::abort();
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const bool once = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    Q_UNUSED(once);

    if (size < 1)
        return 0;
    const size_t splitCount = (bytes[0] & 7) + 1;
    if (size < 1 + splitCount)
        return 0;
    const uint8_t *splits = bytes + 1;
    const QByteArray input(reinterpret_cast<const char *>(bytes + 1 + splitCount), int(size - 1 - splitCount));
    QByteArray stream;
    if (bytes[0] & 0x80) {
        int frames = 0;
        for (int i = 0; i < input.size(); ++i) {
            const uint8_t b = uint8_t(input.at(i));
            if (b >= 0xE0) {
                stream.append(EvkCommandNames::nameOf(qint32((b - 0xE0) % EvkCommandNames::size())));
            } else if (b == 0xDE && i + 1 < input.size() && frames++ < 2) { // two frames keep runs fast
                static const int frameSizes[] = {10240, 39680, 5320, 5200};
                const uint8_t pick = uint8_t(input.at(++i));
                stream.append(MessageBuilder::message("GFRA", QByteArray(frameSizes[pick % 4], char(pick)),
                                                      MessageBuilder::Checksum::PLACEHOLDER));
            } else if (b == 0xDF) {
                stream.append('#').append(MessageBuilder::lengthField(std::min(0xFFFF - 8, int(input.size()) - i)));
            } else {
                stream.append(char(b));
            }
        }
    } else {
        stream = input;
    }

    // Chunked, with the real per-command handling behind it.
    CheckingProcessor chunked(true);
    size_t turn = 0;
    for (int at = 0; at < stream.size(); ++turn) {
        const int n = std::min(int(splits[turn % splitCount]) + 1, int(stream.size()) - at);
        chunked.processNewDataPacket(stream.mid(at, n));
        at += n;
    }

    // Whole, for comparison: the chunk boundaries must not matter.
    CheckingProcessor whole(false);
    whole.processNewDataPacket(stream);
    if (whole.messages.size() != chunked.messages.size())
        fail("chunking changed the number of messages");

    // Every dispatched message stands in the stream, in order, as '#' + LENGTH + COMMAND + data
    // with LENGTH = data + 8, followed by four checksum characters.
    int from = 0;
    for (int i = 0; i < chunked.messages.size(); ++i) {
        const Dispatched &m = chunked.messages.at(i);
        if (m.command != whole.messages.at(i).command || m.data != whole.messages.at(i).data)
            fail("chunking changed a message");
        if (m.data.size() > 0xFFFF - 8)
            fail("data longer than any LENGTH allows");
        const QByteArray head = '#' + MessageBuilder::lengthField(m.data.size()) + EvkCommandNames::nameOf(m.command);
        const QByteArray expected = head + m.data;
        const int at = stream.indexOf(expected, from);
        if (at < 0 || at + expected.size() + 4 > stream.size())
            fail("dispatched message not found in the stream with its LENGTH");
        from = at + expected.size() + 4;
    }
    return 0;
}
