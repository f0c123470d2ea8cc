// Receive-machine throughput on a stream of frame messages cut into chunks of random sizes.
#include "messagebuilder.h"
#include "quietlog.h"
#include "serialprocessor.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <random>
#include <vector>

using namespace libtembraqt5;

namespace {

// Frames per stream; the frames/s counter multiplies iterations by this count, so it must match
// the frames built in chunkedStream.
constexpr int kFramesPerStream = 64;

// Pixel words around room temperature in deci-Kelvin with sensor noise; their bytes include '#'.
QByteArray realisticPayload(int bytes, std::mt19937 &random)
{
    std::uniform_int_distribution<int> word(2900, 3100);
    QByteArray payload(bytes, '\0');
    // Little-endian words, low byte first: 3000 (0x0BB8) gives bytes 0xB8, 0x0B. With an odd byte
    // count the last byte stays zero.
    for (int i = 0; i + 1 < bytes; i += 2) {
        const int w = word(random);
        payload[i] = char(w & 0xFF);
        payload[i + 1] = char(w >> 8);
    }
    return payload;
}

// The chunks a transport would hand over: random sizes 1..4096, fixed seed.
std::vector<QByteArray> chunkedStream(int frameBytes, qint64 *streamBytes)
{
    // A fixed seed gives each run and both benchmarks the same payloads and the same cuts.
    std::mt19937 random(4711);
    QByteArray stream;
    for (int f = 0; f < kFramesPerStream; ++f)
        stream += MessageBuilder::message("GFRA", realisticPayload(frameBytes, random),
                                          MessageBuilder::Checksum::PLACEHOLDER);
    std::uniform_int_distribution<int> size(1, 4096);
    std::vector<QByteArray> chunks;
    for (int at = 0; at < stream.size();) {
        // The last chunk is cut to what is left, so the chunks join back to exactly the stream.
        const int n = qMin(size(random), int(stream.size()) - at);
        chunks.push_back(stream.mid(at, n));
        at += n;
    }
    *streamBytes = stream.size();
    return chunks;
}

// Takes messages off the same receive machine but only counts them.
class CountingProcessor : public SerialProcessor
{
public:
    qint64 messages = 0;

protected:
    void handleReceivedMessage(EvkCommand, const QByteArray &data) override
    {
        ++messages;
        benchmark::DoNotOptimize(data.constData());
    }
};

template <typename Processor>
void runStream(benchmark::State &state)
{
    qint64 streamBytes = 0;
    // The stream is built before the timed loop, so only processNewDataPacket is measured.
    const std::vector<QByteArray> chunks = chunkedStream(int(state.range(0)), &streamBytes);
    Processor processor;
    for (auto _ : state) {
        for (const QByteArray &chunk : chunks)
            processor.processNewDataPacket(chunk);
    }
    // Each iteration feeds the whole stream once, so bytes processed are iterations times its
    // size.
    state.SetBytesProcessed(state.iterations() * streamBytes);
    // kIsRate divides the frame total (iterations times 64) by the elapsed time, giving frames per
    // second.
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations() * kFramesPerStream), benchmark::Counter::kIsRate);
}

void BM_ParseWithHandling(benchmark::State &state)
{
    runStream<SerialProcessor>(state);
}

void BM_ParseOnly(benchmark::State &state)
{
    runStream<CountingProcessor>(state);
}

} // namespace

// The argument is the payload size of one frame in bytes, passed as frameBytes to chunkedStream.
BENCHMARK(BM_ParseWithHandling)->Arg(39680)->Arg(10240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Arg(39680)->Arg(10240)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
