/*
 * Tests that the thermogram processor runs its network denoiser only when the setting is on, the
 * injected CPU check answers yes for AVX2 and the frame is not uniform, and that it measures a
 * denoised frame against the clean scene. It also checks the order of steps: dead pixels are found
 * on the raw frame, and unit conversion works on the denoised one. Each frame goes in as a 16-bit
 * deci-kelvin record through processNewThermogram. A QSignalSpy on resultReady catches each
 * result, which is read back into a float matrix. Each processor is switched to GETTING_CONTINUOUS
 * before any frame is fed.
 */
#include "logcapture.h"
#include "metatypes.h"
#include "processing/framemeasurements.h"
#include "thermalscene.h"
#include "thermogramprocessor.h"

#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace libtembraqt5;
using tembratest::noisyThermalScene;
using tembratest::awayFromEdges;
using tembratest::rmse;

namespace {

// Builds a kit record from a float deci-kelvin matrix: convertTo rounds to 16-bit words and
// saturates anything outside 0 to 65535, and the header is 80 zero words.
Thermogram<ushort> recordOf(const cv::Mat &deciKelvin)
{
    Thermogram<ushort> t;
    t.width = static_cast<quint32>(deciKelvin.cols);
    t.height = static_cast<quint32>(deciKelvin.rows);
    t.header.assign(80, 0);
    cv::Mat words;
    deciKelvin.convertTo(words, CV_16U);
    t.data.assign(words.begin<ushort>(), words.end<ushort>());
    return t;
}

cv::Mat framesOf(const ThermogramProcessorResult &result)
{
    Thermogram<float> t = result.getThermogram();
    // The clone is needed: the Mat only wraps the vector of the local copy t, which is destroyed
    // on return.
    return cv::Mat(static_cast<int>(t.height), static_cast<int>(t.width), CV_32FC1, t.data.data()).clone();
}

} // namespace

class TestThermogramProcessorDenoise : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void denoiseStep_data();
    void denoiseStep();
    void stepsSeeTheirFrames();
};

void TestThermogramProcessorDenoise::initTestCase()
{
    registerTembraMetaTypes();
}

void TestThermogramProcessorDenoise::denoiseStep_data()
{
    QTest::addColumn<bool>("dnnDenoise");
    QTest::addColumn<bool>("avx2");
    QTest::addColumn<bool>("uniform");
    QTest::addColumn<bool>("denoised");
    QTest::addColumn<QString>("backEndLine");
    // The processor logs one of these two lines when it is built, chosen by the AVX2 answer it is
    // given.
    const QString with = QStringLiteral("SUPPORT CPU_AVX2! OpenVINO Inference Engine enable");
    const QString without = QStringLiteral("NOT SUPPORT CPU_AVX2! OpenVINO Inference Engine disable");
    QTest::newRow("on") << true << true << false << true << with;
    QTest::newRow("setting off") << false << true << false << false << with;
    QTest::newRow("no AVX2") << true << false << false << false << without;
    // Both switches are on here, yet a uniform frame is expected to pass through untouched.
    QTest::newRow("uniform frame") << true << true << true << false << with;
}

void TestThermogramProcessorDenoise::denoiseStep()
{
    QFETCH(bool, dnnDenoise);
    QFETCH(bool, avx2);
    QFETCH(bool, uniform);
    QFETCH(bool, denoised);
    QFETCH(QString, backEndLine);

    ThermogramProcessorConfig config;
    config.dnnDenoise = dnnDenoise;
    config.temperatureUnit = TemperatureUnit::DECI_KELVIN;
    tembratest::LogCapture log;
    // The lambda answers the AVX2 question, so each row picks its back end whatever this machine's
    // CPU has.
    ThermogramProcessor processor(config, [avx2] { return avx2; });
    // Checked straight after construction, before any frame, so the line must come from the
    // constructor.
    QVERIFY(log.lines().contains(backEndLine));
    processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
    QSignalSpy spy(&processor, &ThermogramProcessor::resultReady);

    // Every connection starts with a new processor: the first frame already counts.
    for (const int size : {0, 1, 2}) {
        // Three frame sizes on the same processor, so a size change between frames must not break
        // the denoiser.
        const int rows[] = {62, 120, 50};
        const int cols[] = {80, 160, 50};
        cv::Mat clean;
        const cv::Mat input = uniform ? cv::Mat(rows[size], cols[size], CV_32FC1, cv::Scalar(3000.0))
                                      : noisyThermalScene(rows[size], cols[size], &clean);
        processor.processNewThermogram(QByteArray("raw"), recordOf(input));
        QCOMPARE(spy.count(), size + 1);
        const cv::Mat out = framesOf(spy.last().at(0).value<ThermogramProcessorResult>());
        QCOMPARE(out.size(), input.size());
        QVERIFY(cv::checkRange(out));
        if (!denoised) {
            // Without denoising the output must equal the input exactly, not merely come close.
            QCOMPARE(cv::norm(out, input, cv::NORM_INF), 0.0);
            continue;
        }
        // Better than the 3 x 3 median by a clear margin, and most of the noise gone away from edges.
        cv::Mat median;
        cv::medianBlur(input, median, 3);
        const double medianError = rmse(median, clean);
        const double after = rmse(out, clean);
        // For example, a median error of 10 deci-kelvin demands an output error below 7.
        QVERIFY2(after < 0.7 * medianError, qPrintable(QStringLiteral("%1 vs median %2").arg(after).arg(medianError)));
        const cv::Mat flat = awayFromEdges(clean);
        const double before = rmse(input, clean, flat);
        const double afterFlat = rmse(out, clean, flat);
        // Measured only where awayFromEdges marks the clean scene as flat, the error must at least
        // halve, e.g. from 20 to under 10.
        QVERIFY2(afterFlat < 0.5 * before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterFlat)));
        // Not clipped to a half range: the frame keeps its temperature.
        QVERIFY(std::abs(cv::mean(out)[0] - cv::mean(clean)[0]) < 1.0);
    }
}

// Dead pixels are searched before the denoiser; the unit conversion comes after it.
void TestThermogramProcessorDenoise::stepsSeeTheirFrames()
{
    cv::Mat input = noisyThermalScene(62, 80);
    // Spikes of plus and minus 400 deci-kelvin at row 10, column 60 and row 50, column 40; QPoint
    // takes x first, hence (60, 10) and (40, 50) below.
    input.at<float>(10, 60) += 400.0f;
    input.at<float>(50, 40) -= 400.0f;
    const Thermogram<ushort> frame = recordOf(input);
    ThermogramProcessorConfig config;
    config.deadPixelMode = true;
    // Relies on the default config having the denoiser on.
    QVERIFY(config.dnnDenoise);
    tembratest::LogCapture log;
    QList<ThermogramProcessorResult> results;
    for (const TemperatureUnit unit : {TemperatureUnit::DECI_KELVIN, TemperatureUnit::DEGREE_C}) {
        config.temperatureUnit = unit;
        ThermogramProcessor processor(config, [] { return true; });
        processor.handleTembraEvkStateChanged(GETTING_CONTINUOUS);
        QSignalSpy spy(&processor, &ThermogramProcessor::resultReady);
        processor.processNewThermogram(QByteArray("raw"), frame);
        QCOMPARE(spy.count(), 1);
        results.append(spy.first().at(0).value<ThermogramProcessorResult>());
    }
    const cv::Mat denoised = framesOf(results[0]);
    // The network took the two spikes out, yet both were reported, with the rest of the search.
    QVERIFY(std::abs(denoised.at<float>(10, 60) - input.at<float>(10, 60)) > 100.0f);
    QVERIFY(std::abs(denoised.at<float>(50, 40) - input.at<float>(50, 40)) > 100.0f);
    // The expected list comes from the raw input, so equal lists below show the search ran before
    // the spikes were smoothed away.
    const QList<QPoint> expected = FrameMeasurements::findDeadPixels(input, config.deadPixelDelta).points;
    QVERIFY(expected.contains(QPoint(60, 10)) && expected.contains(QPoint(40, 50)));
    for (const ThermogramProcessorResult &result : results)
        QCOMPARE(result.deadPixels, expected);
    cv::Mat celsius;
    // Celsius is deci-kelvin times 0.1 minus 273.15, e.g. 3000 becomes 26.85; an exact match below
    // needs the processor to do the same float arithmetic.
    denoised.convertTo(celsius, CV_32F, 0.1f, -273.15f);
    QCOMPARE(cv::norm(framesOf(results[1]), celsius, cv::NORM_INF), 0.0);
}

QTEST_GUILESS_MAIN(TestThermogramProcessorDenoise)
#include "tst_thermogramprocessordenoise.moc"
