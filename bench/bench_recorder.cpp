// One record line of a processed 160 x 120 frame (19200 values): the formatting alone against
// std::to_chars in general format with six significant digits of the same values, and the whole
// line as the recorder writes it for every frame (format, open, append, close).
#include "recorder.h"
#include "thermogramprocessor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "quietlog.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <vector>

using namespace libtembraqt5;

namespace {

// A fixed start time with a UTC+8 offset keeps every line's timestamp, and the record file's name,
// the same from run to run.
const QDateTime kStart(QDate(2025, 7, 29), QTime(14, 3, 12, 345), Qt::OffsetFromUTC, 8 * 3600);

// A noisy 160 x 120 scene made into degrees Celsius by the real processor.
const Thermogram<float> &processedFrame()
{
    // Built once, on first use; every benchmark then shares the same processed frame.
    static const Thermogram<float> frame = [] {
        Thermogram<ushort> raw;
        raw.width = 160;
        raw.height = 120;
        // One header row as wide as the frame, all zero except the two words set below.
        raw.header.assign(160, 0);
        raw.header[1] = 33000;
        raw.header[2] = 30315;
        raw.data.resize(160 * 120);
        unsigned seed = 12345;
        for (ushort &v : raw.data) {
            seed = seed * 1103515245u + 12345u;
            // The modulo takes (seed >> 16) to 0..399, so raw values lie between 2950 and 3349.
            v = ushort(2950 + (seed >> 16) % 400);
        }
        ThermogramProcessorConfig config;
        config.temperatureUnit = TemperatureUnit::DEGREE_C;
        config.dnnDenoise = false;
        ThermogramProcessor processor(config);
        processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
        Thermogram<float> result;
        // The result is captured by reference and is filled only if resultReady is emitted during
        // processNewThermogram below; otherwise an empty thermogram is returned.
        QObject::connect(&processor, &ThermogramProcessor::resultReady,
                         [&result](const ThermogramProcessorResult &r) { result = r.getThermogram(); });
        processor.processNewThermogram(QByteArray(), raw);
        return result;
    }();
    return frame;
}

void BM_ToCharsGeneral6(benchmark::State &state)
{
    const std::vector<float> &values = processedFrame().data;
    // 17 bytes per value: at most 16 for the number, as to_chars is bounded below, plus the comma.
    std::vector<char> buffer(values.size() * 17);
    for (auto _ : state) {
        char *p = buffer.data();
        for (const float v : values) {
            p = std::to_chars(p, p + 16, v, std::chars_format::general, 6).ptr;
            *p++ = ',';
        }
        // Both calls keep the written text from being optimised away as unused.
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.counters["values"] = double(values.size());
}
BENCHMARK(BM_ToCharsGeneral6)->Unit(benchmark::kMicrosecond);

void BM_FormatRecordLine(benchmark::State &state)
{
    const Thermogram<float> &frame = processedFrame();
    // The argument chooses between a line with the header and one without.
    const bool isAddHeader = state.range(0) != 0;
    QByteArray line;
    for (auto _ : state) {
        // The same QByteArray is passed in every iteration, so its buffer can be reused.
        Recorder::formatFrameLine(line, kStart, frame, isAddHeader, 12, 34, 36.25f);
        benchmark::DoNotOptimize(line.constData());
        benchmark::ClobberMemory();
    }
    // The length of the last formatted line, reported beside the time.
    state.counters["bytes"] = double(line.size());
}
BENCHMARK(BM_FormatRecordLine)->Arg(0)->Arg(1)->ArgName("header")->Unit(benchmark::kMicrosecond);

void BM_RecordWholeLine(benchmark::State &state)
{
    const Thermogram<float> &frame = processedFrame();
    QTemporaryDir temp;
    Recorder recorder(nullptr, temp.path());
    // With the clock fixed, the record file gets the name built on the next line, so it can be
    // removed later.
    recorder.setClock([] { return kStart; });
    const QString file = QDir(temp.path()).filePath(QStringLiteral("COM3 2025-07-29 14-03-12.txt"));
    bool failed = false;
    // The failure is only noted here; it is reported as an error after the loop.
    QObject::connect(&recorder, &Recorder::recordFailed, [&failed] { failed = true; });
    recorder.startRecording();
    int lines = 0;
    for (auto _ : state) {
        recorder.recordFrame(QStringLiteral("COM3"), frame, true, 12, 34, 36.25f);
        if (++lines == 64) { // a fresh file now and then, so the benchmark fills no disk
            state.PauseTiming();
            // Recording is stopped before the file is removed, and a fresh recording then starts
            // with the same name.
            recorder.stopRecording();
            QFile::remove(file);
            recorder.startRecording();
            lines = 0;
            state.ResumeTiming();
        }
    }
    if (failed)
        state.SkipWithError("the record file could not be written");
    recorder.stopRecording();
}
BENCHMARK(BM_RecordWholeLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept; otherwise the offscreen one needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the recorder is a widget
    return runBenchmarks(argc, argv);
}
