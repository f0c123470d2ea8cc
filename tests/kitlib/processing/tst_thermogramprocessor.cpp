/*
 * Drives ThermogramProcessor with 16-bit thermograms and checks the results it emits.
 * processNewThermogram only works while the last state received is a getting state. Each frame may
 * then pass through running averaging, heat-up compensation, unit conversion, range finding
 * (smoothed automatic, percentile-clipped or manual), a contrast curve and palette colouring,
 * enlarged by the window multiplier. The harness helpers resultOf and resultsOf feed one frame and
 * collect what resultReady delivers, and LogCapture counts log lines. Settings and state changes
 * apply to the frames that follow them, and one test checks the same order under queued
 * cross-thread delivery.
 */
#include "logcapture.h"
#include "metatypes.h"
#include "palettetableset.h"
#include "payloadbuilder.h"
#include "processorharness.h"
#include "thermogramprocessor.h"

#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace libtembraqt5;
using tembratest::capturingProcessor;
using tembratest::resultOf;
using tembratest::resultsOf;

namespace {

// Log lines the processor writes once per frame it drops, counted by LogCapture below.
const char *const kInactive = "[ThermogramProcessor::processNewThermogram] Getting frames when it is INACTIVE!";
const char *const kEmpty = "[ThermogramProcessor::processNewThermogram] tImg is empty()!";

// Pixels are stored row by row, pixel(c, r) at index r x cols + c; firstHeaderWord copies
// header[0], or 0 when the header is empty.
Thermogram<ushort> makeFrame(int cols, int rows, const std::function<ushort(int, int)> &pixel,
                             std::vector<ushort> header = {1, 33000, 30315})
{
    Thermogram<ushort> frame;
    frame.width = quint32(cols);
    frame.height = quint32(rows);
    frame.firstHeaderWord = header.empty() ? 0 : header[0];
    frame.header = std::move(header);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            frame.data.push_back(pixel(c, r));
    return frame;
}

// The default 80 x 62 gives 4960 pixels, the count that percentileClipping's indices rely on.
Thermogram<ushort> uniformFrame(ushort value, int cols = 80, int rows = 62)
{
    return makeFrame(cols, rows, [value](int, int) { return value; });
}

// Settings that leave the deci-Kelvin values as they are.
ThermogramProcessorConfig plainConfig()
{
    // Keeping DNN denoising off lets the raw values reach the output record unchanged unless a
    // case turns on another step.
    ThermogramProcessorConfig config;
    config.temperatureUnit = TemperatureUnit::DECI_KELVIN;
    config.dnnDenoise = false;
    return config;
}

// Its signals match the processor's slots, so they can be connected to them; because the processor
// lives in another thread, every emit is delivered queued.
class Sender : public QObject
{
    Q_OBJECT
signals:
    void sendState(TembraEvkState state);
    void sendFrame(QByteArray rawdata, libtembraqt5::Thermogram<ushort> img);
    void sendConfig(libtembraqt5::ThermogramProcessorConfig config);
};

} // namespace

class TestThermogramProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    void stateGate_data()
    {
        // Only GETTING_SINGLE and GETTING_CONTINUOUS let a frame through; with no state received
        // the processor counts as inactive, and each dropped frame logs kInactive once.
        QTest::addColumn<int>("state"); // -1: none received yet
        QTest::addColumn<bool>("processed");
        QTest::newRow("no state yet") << -1 << false;
        QTest::newRow("DISCONNECTED") << int(DISCONNECTED) << false;
        QTest::newRow("CONNECTED_IDLE") << int(CONNECTED_IDLE) << false;
        QTest::newRow("GETTING_SINGLE") << int(GETTING_SINGLE) << true;
        QTest::newRow("GETTING_CONTINUOUS") << int(GETTING_CONTINUOUS) << true;
    }
    void stateGate()
    {
        QFETCH(int, state);
        QFETCH(bool, processed);
        // A plain processor rather than capturingProcessor, so no state is set unless the row
        // supplies one.
        ThermogramProcessor processor(plainConfig());
        if (state >= 0)
            processor.handleTembraEvkStateChanged(TembraEvkState(state));
        tembratest::LogCapture log;
        const auto results = resultsOf(processor, uniformFrame(3000));
        QCOMPARE(results.size(), processed ? 1 : 0);
        QCOMPARE(log.count(kInactive), processed ? 0 : 1);
    }

    void unusableFramesDropped_data()
    {
        QTest::addColumn<Thermogram<ushort>>("frame");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty") << Thermogram<ushort>() << QString(kEmpty);
        Thermogram<ushort> frame = uniformFrame(3000);
        frame.data.pop_back();
        QTest::newRow("pixel missing") << frame << QStringLiteral("does not match");
        frame = uniformFrame(3000);
        frame.data.push_back(3000);
        QTest::newRow("pixel extra") << frame << QStringLiteral("does not match");
        frame = uniformFrame(3000);
        frame.width = 0;
        QTest::newRow("no width") << frame << QStringLiteral("does not match");
        frame = uniformFrame(3000, 1, 1);
        frame.width = 65536;
        frame.height = 65536; // the product wraps to 0 in 32 bits
        QTest::newRow("wrapping geometry") << frame << QStringLiteral("does not match");
    }
    void unusableFramesDropped()
    {
        QFETCH(Thermogram<ushort>, frame);
        QFETCH(QString, logLine);
        // capturingProcessor hands back a processor that accepts frames right away, as the final
        // good frame yielding one result shows.
        auto processor = capturingProcessor(plainConfig());
        tembratest::LogCapture log;
        QCOMPARE(resultsOf(*processor, frame).size(), 0);
        QCOMPARE(log.count(logLine), 1);
        // A good frame after a bad one still yields a result, so a dropped frame leaves the
        // processor usable.
        QCOMPARE(resultsOf(*processor, uniformFrame(3000)).size(), 1);
    }

    // State, settings and frames all arrive queued in the worker thread, as the controller sends them.
    void queuedDelivery()
    {
        QThread worker;
        auto *processor = new ThermogramProcessor(plainConfig());
        processor->moveToThread(&worker);
        connect(&worker, &QThread::finished, processor, &QObject::deleteLater);
        Sender sender;
        // Queued events run in the order they were emitted, so each state or settings change
        // reaches only the frames emitted after it.
        connect(&sender, &Sender::sendState, processor, &ThermogramProcessor::handleTembraEvkStateChanged);
        connect(&sender, &Sender::sendFrame, processor, &ThermogramProcessor::processNewThermogram);
        connect(&sender, &Sender::sendConfig, processor, &ThermogramProcessor::receiveNewConfig);
        QList<ThermogramProcessorResult> results;
        QThread *resultThread = nullptr;
        // The receiver context is this object, which lives in the test thread, so results arrive
        // there queued and are handled while QTRY spins the event loop.
        connect(processor, &ThermogramProcessor::resultReady, this,
                [&](const ThermogramProcessorResult &r) {
                    results.append(r);
                    resultThread = QThread::currentThread();
                });
        tembratest::LogCapture log;
        worker.start();

        // Frame a is dropped for lack of state, b is kept, and c is dropped under CONNECTED_IDLE,
        // which gives the two kInactive lines.
        emit sender.sendFrame("a", uniformFrame(3000)); // before any state
        emit sender.sendState(GETTING_CONTINUOUS);
        emit sender.sendFrame("b", uniformFrame(3000));
        emit sender.sendState(CONNECTED_IDLE);
        emit sender.sendFrame("c", uniformFrame(3000));
        // An image-library error inside a frame drops that frame only.
        ThermogramProcessorConfig broken = plainConfig();
        // 42 is not a named palette; the image-library error it raises drops frame d with one
        // "Frame dropped:" line, and processing goes on to e.
        broken.colorPalette = static_cast<ColorPalette>(42);
        emit sender.sendConfig(broken);
        emit sender.sendState(GETTING_SINGLE);
        emit sender.sendFrame("d", uniformFrame(3000));
        emit sender.sendConfig(plainConfig());
        emit sender.sendFrame("e", uniformFrame(3000));

        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 30000);
        QCOMPARE(results[0].rawData, QByteArray("b"));
        QCOMPARE(results[1].rawData, QByteArray("e"));
        QCOMPARE(resultThread, QThread::currentThread());
        QCOMPARE(log.count(kInactive), 2);
        QCOMPARE(log.count("[ThermogramProcessor::processNewThermogram] Frame dropped:"), 1);
        worker.quit();
        QVERIFY(worker.wait(10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After the worker has stopped, still only two results: no result from a dropped frame
        // arrived late.
        QCOMPARE(results.size(), 2);
    }

    void runningAverage()
    {
        ThermogramProcessorConfig config = plainConfig();
        // As the worked values show, each output is (previous output + new frame) / 2, summed in
        // 32 bits and truncated: 100, then (100 + 103) / 2 = 101, then (101 + 104) / 2 = 102.
        // Pixel 1's 65535 + 65535 = 131070 would overflow 16 bits but halves back to 65535.
        config.starkEnabled = true;
        auto processor = capturingProcessor(config);
        tembratest::LogCapture log;
        // Pixel 0 shows the truncation, pixel 1 the 32-bit sum.
        auto frame = [](ushort a, ushort b) {
            return makeFrame(80, 62, [a, b](int c, int r) { return c == 0 && r == 0 ? a : b; });
        };
        auto pixels = [](const ThermogramProcessorResult &r) {
            return std::pair{r.thermogram.data[0], r.thermogram.data[1]};
        };
        QCOMPARE(pixels(resultOf(*processor, frame(100, 65535))), std::pair(100.0f, 65535.0f));
        // "Stark Init" is logged each time the average starts afresh: on the first frame, after
        // re-enabling, and when the geometry changes.
        QCOMPARE(log.count("Stark Init"), 1);
        QCOMPARE(pixels(resultOf(*processor, frame(103, 65535))), std::pair(101.0f, 65535.0f)); // 101.5
        QCOMPARE(pixels(resultOf(*processor, frame(104, 65533))), std::pair(102.0f, 65534.0f)); // 102.5
        QCOMPARE(log.count("Stark Init"), 1);

        // Dropped frames leave the average alone.
        processor->handleTembraEvkStateChanged(CONNECTED_IDLE);
        QCOMPARE(resultsOf(*processor, frame(5000, 5000)).size(), 0);
        processor->handleTembraEvkStateChanged(GETTING_CONTINUOUS);
        // (102 + 106) / 2 = 104, so the dropped 5000 frame never entered the average.
        QCOMPARE(pixels(resultOf(*processor, frame(106, 65534))), std::pair(104.0f, 65534.0f));

        // Off: frames pass unchanged; on again: starts from the next frame.
        config.starkEnabled = false;
        processor->receiveNewConfig(config);
        QCOMPARE(pixels(resultOf(*processor, frame(200, 300))), std::pair(200.0f, 300.0f));
        config.starkEnabled = true;
        processor->receiveNewConfig(config);
        QCOMPARE(pixels(resultOf(*processor, frame(400, 500))), std::pair(400.0f, 500.0f));
        QCOMPARE(log.count("Stark Init"), 2);
        // (400 + 402) / 2 = 401 and (500 + 501) / 2 = 500.5, truncated to 500.
        QCOMPARE(pixels(resultOf(*processor, frame(402, 501))), std::pair(401.0f, 500.0f));

        // Another geometry starts it again.
        const ThermogramProcessorResult small = resultOf(*processor, uniformFrame(700, 50, 50));
        QCOMPARE(small.thermogram.data[0], 700.0f);
        QCOMPARE(log.count("Stark Init"), 3);
    }

    void heatupCompensation_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("algo");
        QTest::addColumn<int>("headerWords");
        QTest::addColumn<float>("a1");
        QTest::addColumn<float>("a0");
        QTest::addColumn<float>("expected");
        const float infinity = std::numeric_limits<float>::infinity();
        // Algorithm 0 adds a1 x die temperature + a0 = 0.2 x 25 − 1 = 4 degrees, which is 40
        // deci-Kelvin, so 3000 becomes 3040. It needs the step on and a header of at least three
        // words; the other rows leave 3000.
        QTest::newRow("algorithm 0") << true << 0 << 3 << 0.2f << -1.0f << 3040.0f;
        QTest::newRow("algorithm 1") << true << 1 << 3 << 0.2f << -1.0f << 3000.0f;
        QTest::newRow("algorithm -1") << true << -1 << 80 << 0.2f << -1.0f << 3000.0f;
        QTest::newRow("off") << false << 0 << 80 << 0.2f << -1.0f << 3000.0f;
        QTest::newRow("header too short") << true << 0 << 2 << 0.2f << -1.0f << 3000.0f;
        QTest::newRow("no header") << true << 0 << 0 << 0.2f << -1.0f << 3000.0f;
        // Coefficients without a finite offset leave the frame as it is.
        QTest::newRow("infinite intercept") << true << 0 << 3 << 0.2f << infinity << 3000.0f;
        QTest::newRow("intercept not a number") << true << 0 << 3 << 0.2f << std::nanf("") << 3000.0f;
        // 3e37 x 25 exceeds the float maximum, so the offset is not finite and the frame is left
        // alone.
        QTest::newRow("overflowing slope") << true << 0 << 3 << 3e37f << -1.0f << 3000.0f;
    }
    void heatupCompensation()
    {
        QFETCH(bool, enabled);
        QFETCH(int, algo);
        QFETCH(int, headerWords);
        QFETCH(float, a1);
        QFETCH(float, a0);
        QFETCH(float, expected);
        ThermogramProcessorConfig config = plainConfig();
        config.heatupCompensationEnabled = enabled;
        config.heatupCompensationAlgo = algo;
        config.heatupCompensationA1 = a1;
        config.heatupCompensationA0 = a0;
        config.testMode = true;
        // Dead-pixel mode runs too, and a count of 0 shows that the compensated uniform frame has
        // no dead pixels.
        config.deadPixelMode = true;
        std::vector<ushort> header = {1, 33000, 29815}; // die at 25.00 degrees
        // Resizing cuts the header to 2 or 0 words or pads it with zeros, so 29815 stays at index
        // 2 only when three or more words remain.
        header.resize(std::size_t(headerWords), 0);
        auto processor = capturingProcessor(config);
        const auto result = resultOf(*processor, makeFrame(80, 62, [](int, int) { return 3000; }, header));
        QCOMPARE(result.thermogram.data.front(), expected);
        QCOMPARE(result.thermogram.data.back(), expected);
        QCOMPARE(result.deadPixelCount, 0);
    }

    void units_data()
    {
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::addColumn<double>("expected");
        // One target, 2981.5 deci-Kelvin, in each unit: 298.15 K = 25 C = 77 F.
        QTest::newRow("KELVIN") << TemperatureUnit::KELVIN << 298.15;
        QTest::newRow("DEGREE_C") << TemperatureUnit::DEGREE_C << 25.0;
        QTest::newRow("DEGREE_F") << TemperatureUnit::DEGREE_F << 77.0;
        QTest::newRow("DECI_KELVIN") << TemperatureUnit::DECI_KELVIN << 2981.5;
    }
    void units()
    {
        QFETCH(TemperatureUnit, unit);
        QFETCH(double, expected);
        // 2981 plus a heat-up offset of 0.05 degrees gives 2981.5 deci-Kelvin.
        ThermogramProcessorConfig config = plainConfig();
        config.temperatureUnit = unit;
        config.heatupCompensationEnabled = true;
        config.heatupCompensationA1 = 0.0f;
        config.heatupCompensationA0 = 0.05f;
        auto processor = capturingProcessor(config);
        const auto result = resultOf(*processor, uniformFrame(2981));
        QCOMPARE(result.temperatureUnit, unit);
        QVERIFY2(std::abs(result.thermogram.data[17] - expected) < 1e-3, qPrintable(QString::number(result.thermogram.data[17])));
    }

    void floatRecord_data()
    {
        QTest::addColumn<int>("payloadBytes");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("headerWords");
        // Each payload size is paired with the geometry and header length its row expects; the
        // frame below is parsed from the payload alone.
        QTest::newRow("50x50, 50 words") << 5200 << 50 << 50 << 50;
        QTest::newRow("50x50, 50 of 80 words") << 5320 << 50 << 50 << 50;
        QTest::newRow("80x62") << 10240 << 80 << 62 << 80;
        QTest::newRow("160x120, 160 words") << 39680 << 160 << 120 << 80;
    }
    void floatRecord()
    {
        QFETCH(int, payloadBytes);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, headerWords);
        // Distinct header words 1000 + k and a 2900 to 3099 pixel ramp make any shifted, missing
        // or misplaced word show up in the checks.
        std::vector<quint16> header(160);
        for (std::size_t k = 0; k < header.size(); ++k)
            header[k] = quint16(1000 + k);
        std::vector<quint16> pixels(std::size_t(cols * rows));
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = quint16(2900 + k % 200);
        const QByteArray payload = tembratest::framePayload(payloadBytes, header, pixels);
        const Thermogram<ushort> frame(payload);
        auto processor = capturingProcessor(plainConfig());
        const QList<ThermogramProcessorResult> results = resultsOf(*processor, frame, payload);
        QCOMPARE(results.size(), 1);
        const ThermogramProcessorResult &result = results.first();
        const Thermogram<float> &record = result.thermogram;
        QCOMPARE(record.width, quint32(cols));
        QCOMPARE(record.height, quint32(rows));
        QCOMPARE(record.firstHeaderWord, 0);
        // The float record always has 80 header words: words past the frame's header length are 0,
        // and words beyond 80 are not carried.
        QCOMPARE(record.header.size(), std::size_t(80));
        for (int k = 0; k < 80; ++k)
            QCOMPARE(record.header[std::size_t(k)], k < headerWords ? float(1000 + k) : 0.0f);
        QCOMPARE(record.data.size(), pixels.size());
        for (std::size_t k = 0; k < pixels.size(); ++k)
            QCOMPARE(record.data[k], float(pixels[k]));
        // The payload travels shared, not copied.
        QCOMPARE(result.rawData.constData(), payload.constData());
        QCOMPARE(result.image.size(), QSize(cols, rows));
        QCOMPARE(result.image.format(), QImage::Format_RGB888);
    }

    void automaticRange()
    {
        ThermogramProcessorConfig config = plainConfig();
        config.temperatureUnit = TemperatureUnit::KELVIN;
        auto processor = capturingProcessor(config);
        // The values cover 200 to 400 deci-Kelvin, that is 20 to 40 K; the first automatic range
        // is half of that, 10 to 20, because the range smoother starts from a zero estimate with
        // gain 0.5.
        const auto frame = makeFrame(80, 62, [](int c, int r) { return ushort(200 + (c * 62 + r) % 201); });
        auto result = resultOf(*processor, frame);
        QVERIFY(result.autoscale);
        QVERIFY(std::abs(result.scaleMin - 10.0) < 1e-5 && std::abs(result.scaleMax - 20.0) < 1e-5);
        // The smoother keeps its state while manual scaling is on.
        config.autoscale = false;
        processor->receiveNewConfig(config);
        result = resultOf(*processor, frame);
        QVERIFY(!result.autoscale);
        // The manual range reports the settings' scaleMin and scaleMax, which this case leaves at
        // their defaults.
        QCOMPARE(result.scaleMin, 21.0);
        QCOMPARE(result.scaleMax, 36.0);
        config.autoscale = true;
        processor->receiveNewConfig(config);
        result = resultOf(*processor, frame);
        // 14.2857 and 30 are the smoother's second step from 10 and 20, so the frame shown with
        // manual scaling did not advance it.
        QVERIFY(std::abs(result.scaleMin - 14.2857) < 1e-3 && std::abs(result.scaleMax - 30.0) < 1e-3);
    }

    void percentileClipping()
    {
        ThermogramProcessorConfig config = plainConfig();
        config.removeExtremeMinMax = true;
        config.percentile = 0.001f; // indices 3 and 4954 of 4960
        auto processor = capturingProcessor(config);
        // Three cold and three hot outliers fall outside the clipped range.
        auto value = [](int c, int r) -> ushort {
            const int k = r * 80 + c;
            if (k == 100 || k == 2000 || k == 4000)
                return 10;
            if (k == 101 || k == 2001 || k == 4001)
                return 9000;
            return ushort(2900 + (k * 37) % 201);
        };
        const auto frame = makeFrame(80, 62, value);
        std::vector<ushort> sorted = frame.data;
        std::sort(sorted.begin(), sorted.end());
        const auto result = resultOf(*processor, frame);
        // The three cold outliers fill sorted indices 0 to 2 and the three hot ones 4957 to 4959,
        // so indices 3 and 4954 are ordinary values; the 0.5 is the range smoother's first-step
        // halving.
        QCOMPARE(result.scaleMin, sorted[3] * 0.5);
        QCOMPARE(result.scaleMax, sorted[4954] * 0.5);
    }

    void contrastCurveWired()
    {
        ThermogramProcessorConfig config = plainConfig();
        config.autoscale = false;
        config.scaleMin = 0.0;
        config.scaleMax = 255.0;
        config.colorPalette = ColorPalette::GRAYSCALE;
        auto processor = capturingProcessor(config);
        // A manual range of 0 to 255 in deci-Kelvin on the grey palette shows the value 128 as
        // grey 128.
        QCOMPARE(qRed(resultOf(*processor, uniformFrame(128)).image.pixel(5, 5)), 128);
        config.dnlceEnable = true;
        processor->receiveNewConfig(config);
        // A uniform frame is its own mean: 127 on the curve, shown as grey entry 127 (126).
        QCOMPARE(qRed(resultOf(*processor, uniformFrame(128)).image.pixel(5, 5)), 126);
    }

    // Every display pixel of a 50 x 50 frame at multiplier 5 is its sensor pixel's table colour.
    void paletteImage_data()
    {
        QTest::addColumn<ColorPalette>("palette");
        // The palette names must be set up before ColorPaletteNames is read; one row per palette.
        initializeEnumNames();
        for (int k = 0; k < ColorPaletteNames::size(); ++k)
            QTest::newRow(ColorPaletteNames::nameOf(ColorPaletteNames::valueAt(k))) << ColorPaletteNames::valueAt(k);
    }
    void paletteImage()
    {
        QFETCH(ColorPalette, palette);
        ThermogramProcessorConfig config = plainConfig();
        config.autoscale = false;
        config.scaleMin = 0.0;
        config.scaleMax = 255.0; // display value = deci-Kelvin value
        config.windowMultiplier = 5;
        config.colorPalette = palette;
        auto processor = capturingProcessor(config);
        auto value = [](int c, int r) { return (c + 50 * r) % 256; };
        const auto result = resultOf(*processor, makeFrame(50, 50, [&](int c, int r) { return ushort(value(c, r)); }));
        QCOMPARE(result.windowMultiplier, 5u);
        QCOMPARE(result.image.size(), QSize(250, 250));
        QCOMPARE(result.image.format(), QImage::Format_RGB888);
        const PaletteTableSet tables;
        cv::Mat table = tables.table(palette);
        // For a palette without a stored table, the expected colours come from OpenCV's
        // applyColorMap on a 0 to 255 ramp: maps 1 and 5 are OpenCV's BONE and OCEAN, and any
        // other palette uses 6, its SUMMER.
        if (table.empty()) {
            cv::Mat ramp(256, 1, CV_8UC1);
            for (int i = 0; i < 256; ++i)
                ramp.at<uchar>(i) = uchar(i);
            const int map = palette == ColorPalette::BONE ? 1 : palette == ColorPalette::OCEAN ? 5 : 6;
            cv::applyColorMap(ramp, table, map);
        }
        for (int y = 0; y < 250; ++y) {
            const uchar *line = result.image.constScanLine(y);
            for (int x = 0; x < 250; ++x) {
                // The table holds BGR and the image RGB888, so the bytes are compared in reverse;
                // x / 5 and y / 5 give the sensor pixel under multiplier 5.
                const cv::Vec3b bgr = table.at<cv::Vec3b>(value(x / 5, y / 5));
                if (line[3 * x] != bgr[2] || line[3 * x + 1] != bgr[1] || line[3 * x + 2] != bgr[0])
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        }
    }

    void windowMultiplierClamped_data()
    {
        QTest::addColumn<uint>("multiplier");
        QTest::addColumn<uint>("used");
        // 0 is raised to 1 and anything above 16 is capped at 16; the image size follows the value
        // used.
        QTest::newRow("0") << 0u << 1u;
        QTest::newRow("3") << 3u << 3u;
        QTest::newRow("16") << 16u << 16u;
        QTest::newRow("40") << 40u << 16u;
    }
    void windowMultiplierClamped()
    {
        QFETCH(uint, multiplier);
        QFETCH(uint, used);
        ThermogramProcessorConfig config = plainConfig();
        config.windowMultiplier = multiplier;
        auto processor = capturingProcessor(config);
        const auto result = resultOf(*processor, uniformFrame(3000));
        QCOMPARE(result.windowMultiplier, used);
        QCOMPARE(result.image.size(), QSize(80 * int(used), 62 * int(used)));
        QVERIFY(result.lifeDetectionImage.isNull());
    }

    void manualRangeWithoutSpan()
    {
        ThermogramProcessorConfig config = plainConfig();
        config.autoscale = false;
        config.scaleMin = 3000.0;
        config.scaleMax = 3000.0;
        config.colorPalette = ColorPalette::GRAYSCALE;
        auto processor = capturingProcessor(config);
        const auto result = resultOf(*processor, makeFrame(80, 62, [](int c, int) { return ushort(2998 + c % 8); }));
        QCOMPARE(result.scaleMin, 3000.0);
        QCOMPARE(result.scaleMax, 3000.0);
        // The temperatures themselves are not clipped to the range.
        QCOMPARE(result.thermogram.data[0], 2998.0f);
        QCOMPARE(result.thermogram.data[7], 3005.0f);
        // 3000 .. 3005 spread over the grey scale.
        QCOMPARE(qRed(result.image.pixel(1, 0)), 0);
        QCOMPARE(qRed(result.image.pixel(2, 0)), 0);
        QCOMPARE(qRed(result.image.pixel(3, 0)), 51);
        QCOMPARE(qRed(result.image.pixel(7, 0)), 255);
    }

    void secondSettingsWinEntirely()
    {
        ThermogramProcessorConfig first = plainConfig();
        first.temperatureUnit = TemperatureUnit::KELVIN;
        first.windowMultiplier = 2;
        first.colorPalette = ColorPalette::INFERNO;
        first.testMode = false;
        ThermogramProcessorConfig second = plainConfig();
        second.temperatureUnit = TemperatureUnit::DEGREE_F;
        second.windowMultiplier = 3;
        second.autoscale = false;
        second.scaleMin = 70.0;
        second.scaleMax = 80.0;
        second.colorPalette = ColorPalette::GRAYSCALE;
        // None of the first settings (Kelvin, multiplier 2, INFERNO) may survive the second; every
        // checked field must come from the second.
        auto processor = capturingProcessor(plainConfig());
        processor->receiveNewConfig(first);
        processor->receiveNewConfig(second);
        const auto result = resultOf(*processor, uniformFrame(2981));
        QCOMPARE(result.temperatureUnit, TemperatureUnit::DEGREE_F);
        QCOMPARE(result.windowMultiplier, 3u);
        QVERIFY(!result.autoscale);
        QCOMPARE(result.scaleMin, 70.0);
        QCOMPARE(result.scaleMax, 80.0);
        // 80 x 3 by 62 x 3, from the second multiplier.
        QCOMPARE(result.image.size(), QSize(240, 186));
        const QRgb pixel = result.image.pixel(0, 0);
        QVERIFY(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
        // 2981 deci-Kelvin x 0.18 − 459.67 = 76.91 F.
        QVERIFY(std::abs(result.thermogram.data[0] - (2981 * 0.18 - 459.67)) < 1e-3);
    }

    // Test mode on a uniform frame finds no target; the switched-off steps leave their blocks empty.
    void uniformFrameInTestMode()
    {
        ThermogramProcessorConfig config = plainConfig();
        config.testMode = true;
        auto processor = capturingProcessor(config);
        const auto result = resultOf(*processor, uniformFrame(3000));
        QVERIFY(result.testMode);
        QVERIFY(result.contour.isEmpty());
        QCOMPARE(result.contourPixelCount, 0);
        QVERIFY(!result.deadPixelMode);
        QVERIFY(result.deadPixels.isEmpty());
        QVERIFY(result.lifeRegions.empty());
    }
};

QTEST_GUILESS_MAIN(TestThermogramProcessor)
#include "tst_thermogramprocessor.moc"
