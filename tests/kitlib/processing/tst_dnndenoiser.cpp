/*
 * Tests DnnDenoiser, which loads a network from a binary and a text graph, asks an AVX2 query once
 * at construction, and denoises single-channel float frames in place. Each frame is clipped to a
 * smoothed range, scaled to 0..1 for forward and scaled back by that range, while frames whose
 * range is too narrow are skipped. The tests cover the resource entries, load failures from broken
 * files, the forward pass against stored reference outputs, the range smoother's steps and the
 * denoising quality on synthetic scenes. Every test builds its own denoiser, so only the metatype
 * registration in initTestCase is shared.
 */
#include "logcapture.h"
#include "metatypes.h"
#include "thermalscene.h"
#include "processing/dnndenoiser.h"

#include <QFile>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using libtembraqt5::DnnDenoiser;
using libtembraqt5::registerTembraMetaTypes;
using tembratest::noisyThermalScene;
using tembratest::awayFromEdges;
using tembratest::rmse;

namespace {

// A query that always reports AVX2, so every test except backEndChoiceByAvx2 gets a usable network
// regardless of the host.
const auto kWithAvx2 = [] { return true; };

// Reads raw floats in native byte order; an unreadable file or a size other than rows x cols
// floats yields an empty matrix, which the caller checks.
cv::Mat readFloats(const QString &path, int rows, int cols)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cv::Mat();
    const QByteArray bytes = file.readAll();
    if (bytes.size() != static_cast<int>(rows * cols * sizeof(float)))
        return cv::Mat();
    cv::Mat m(rows, cols, CV_32FC1);
    // The bytes are copied because the byte array is freed when the function returns.
    memcpy(m.data, bytes.constData(), static_cast<size_t>(bytes.size()));
    return m;
}

// Looks for the open-error form that openErrorLine builds, an "error:" prefix followed by a quoted
// message.
bool loggedOpenError(const tembratest::LogCapture &log)
{
    const QStringList lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString &line) { return line.startsWith(QLatin1String("error:  \"")); });
}

// The open-error line always carries the binary graph's error text, whichever file failed.
QString openErrorLine(const QString &modelPath)
{
    QFile model(modelPath);
    // The result of open is ignored; only the error text it leaves behind is wanted.
    model.open(QIODevice::ReadOnly);
    return QStringLiteral("error:  \"%1\"").arg(model.errorString());
}

} // namespace

class TestDnnDenoiser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resourceEntries_data();
    void resourceEntries();
    void backEndChoiceByAvx2_data();
    void backEndChoiceByAvx2();
    void unusableModelLeavesFramesUnchanged_data();
    void unusableModelLeavesFramesUnchanged();
    void forwardPassMatchesTrainingFramework_data();
    void forwardPassMatchesTrainingFramework();
    void firstFrameUsesItsOwnRange();
    void stepScalesAroundTheSmoothedRange();
    void narrowRangeSkipsTheNetwork_data();
    void narrowRangeSkipsTheNetwork();
    void rangeSmootherSteps();
    void denoisesBetterThanTheInput_data();
    void denoisesBetterThanTheInput();
};

void TestDnnDenoiser::initTestCase()
{
    registerTembraMetaTypes(); // the network is among the kit library's resources
}

void TestDnnDenoiser::resourceEntries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("zlib");
    // The binary graph is stored uncompressed and the text graph zlib-compressed.
    QTest::newRow("binary graph") << "/dnn_model/thermal_denoiser.pb" << false;
    QTest::newRow("text graph") << "/dnn_model/thermal_denoiser.pbtxt" << true;
}

void TestDnnDenoiser::resourceEntries()
{
    QFETCH(QString, path);
    QFETCH(bool, zlib);
    const QResource resource(QLatin1Char(':') + path);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(),
             zlib ? QResource::ZlibCompression : QResource::NoCompression);
    QFile file(QLatin1Char(':') + path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // QFile returns the uncompressed contents, so their size must equal the resource's
    // uncompressed size.
    QCOMPARE(bytes.size(), static_cast<int>(resource.uncompressedSize()));
    if (path.endsWith(QLatin1String(".pbtxt"))) {
        // Read back uncompressed: the input and the output node by name, and no weights.
        QVERIFY(bytes.contains("name: \"input\""));
        QVERIFY(bytes.trimmed().endsWith("}"));
        const int last = bytes.lastIndexOf("node {");
        // The output node's name must appear after the start of the last node block, that is, in
        // the final node of the text graph.
        QVERIFY(bytes.indexOf("name: \"subtract_1/sub\"", last) > last);
        QVERIFY(!bytes.contains("tensor_content"));
    }
}

void TestDnnDenoiser::backEndChoiceByAvx2_data()
{
    QTest::addColumn<bool>("avx2");
    QTest::addColumn<QString>("line");
    QTest::newRow("with AVX2") << true << "SUPPORT CPU_AVX2! OpenVINO Inference Engine enable";
    QTest::newRow("without AVX2") << false << "NOT SUPPORT CPU_AVX2! OpenVINO Inference Engine disable";
}

void TestDnnDenoiser::backEndChoiceByAvx2()
{
    QFETCH(bool, avx2);
    QFETCH(QString, line);
    tembratest::LogCapture log;
    int queries = 0;
    // The counter records how often the constructor calls the query.
    DnnDenoiser denoiser([&] { ++queries; return avx2; });
    // Exactly one query, made during construction, not on each frame.
    QCOMPARE(queries, 1);
    QVERIFY(log.lines().contains(line));
    QVERIFY(!loggedOpenError(log));
    // The network loads either way; only availability follows the answer.
    QVERIFY(denoiser.isNetworkLoaded());
    QCOMPARE(denoiser.isAvailable(), avx2);

    // The construction may pick the Inference Engine; frames still run on the library's own back end.
    const cv::Mat input = noisyThermalScene(62, 80);
    cv::Mat frame = input.clone();
    // denoise reports its work on each of three frames, returning the AVX2 answer every time.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(denoiser.denoise(frame), avx2);
    // Without AVX2 the frame comes back identical; with it, some pixel must change.
    QCOMPARE(cv::norm(frame, input, cv::NORM_INF) > 0.0, avx2);
}

void TestDnnDenoiser::unusableModelLeavesFramesUnchanged_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("modelMissing");
    QTest::addColumn<bool>("configMissing");
    QFile pb(QString::fromLatin1(DnnDenoiser::kModelPath));
    QFile pbtxt(QString::fromLatin1(DnnDenoiser::kConfigPath));
    QVERIFY(pb.open(QIODevice::ReadOnly) && pbtxt.open(QIODevice::ReadOnly));
    const QByteArray model = pb.readAll();
    const QByteArray config = pbtxt.readAll();
    QTest::newRow("binary graph missing") << QByteArray() << config << true << false;
    QTest::newRow("text graph missing") << model << QByteArray() << false << true;
    // Empty files exist and so are not missing: loading fails without the open-error line.
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << false << false;
    QTest::newRow("garbage") << QByteArray(4096, '\xff') << QByteArray("node { name: \"input\"") << false << false;
    QTest::newRow("truncated binary") << model.left(model.size() / 2) << config << false << false;
    QTest::newRow("text graph of another shape") << model << QByteArray("node { name: \"x\" op: \"Nope\" }")
                                                 << false << false;
}

void TestDnnDenoiser::unusableModelLeavesFramesUnchanged()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, config);
    QFETCH(bool, modelMissing);
    QFETCH(bool, configMissing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString modelPath = dir.filePath(QStringLiteral("m.pb"));
    const QString configPath = dir.filePath(QStringLiteral("m.pbtxt"));
    // Writes each file unless its row marks it missing, which leaves that path absent from the
    // directory.
    for (const auto &entry : {std::make_pair(modelPath, modelMissing ? QByteArray() : model),
                              std::make_pair(configPath, configMissing ? QByteArray() : config)}) {
        if ((entry.first == modelPath && modelMissing) || (entry.first == configPath && configMissing))
            continue;
        QFile f(entry.first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file closes when f leaves scope at the end of each iteration, so the contents are on
        // disk before the denoiser reads them.
        f.write(entry.second);
    }

    tembratest::LogCapture log;
    DnnDenoiser denoiser(kWithAvx2, modelPath, configPath);
    QVERIFY(!denoiser.isNetworkLoaded());
    QVERIFY(!denoiser.isAvailable());
    // The open-error line appears only when one of the two files does not exist.
    QCOMPARE(loggedOpenError(log), modelMissing || configMissing);
    if (modelMissing || configMissing)
        QVERIFY(log.lines().contains(openErrorLine(modelPath)));
    // The AVX2 line is logged even when the model fails to load.
    QVERIFY(log.contains(QStringLiteral("SUPPORT CPU_AVX2!")));

    const cv::Mat input = noisyThermalScene(50, 50);
    cv::Mat frame = input.clone();
    QVERIFY(!denoiser.denoise(frame));
    QCOMPARE(cv::norm(frame, input, cv::NORM_INF), 0.0);
    // An unloaded network makes forward return an empty matrix.
    QVERIFY(denoiser.forward(cv::Mat(50, 50, CV_32FC1, cv::Scalar(0.5))).empty());
}

void TestDnnDenoiser::forwardPassMatchesTrainingFramework_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("80 x 62") << 80 << 62;
    QTest::newRow("160 x 120") << 160 << 120;
    QTest::newRow("50 x 50") << 50 << 50;
}

void TestDnnDenoiser::forwardPassMatchesTrainingFramework()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    // Reference files sit under the source directory named by size, for example 80x62_input.f32
    // and 80x62_output.f32.
    const QString stem = QStringLiteral(TEMBRA_SOURCE_DIR "/tests/data/denoiser/%1x%2_").arg(cols).arg(rows);
    const cv::Mat input = readFloats(stem + QLatin1String("input.f32"), rows, cols);
    const cv::Mat expected = readFloats(stem + QLatin1String("output.f32"), rows, cols);
    QVERIFY(!input.empty() && !expected.empty());
    DnnDenoiser denoiser(kWithAvx2);
    const cv::Mat out = denoiser.forward(input);
    QCOMPARE(out.rows, rows);
    QCOMPARE(out.cols, cols);
    const double worst = cv::norm(out, expected, cv::NORM_INF);
    // The worst absolute difference from the reference output must be within 1e-4.
    QVERIFY2(worst <= 1e-4, qPrintable(QString::number(worst)));
    // The network changes its input: a pass-through would match only by accident.
    QVERIFY(cv::norm(input, expected, cv::NORM_INF) > 1e-3);
}

void TestDnnDenoiser::firstFrameUsesItsOwnRange()
{
    DnnDenoiser denoiser(kWithAvx2);
    cv::Mat clean;
    const cv::Mat input = noisyThermalScene(62, 80, &clean);
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(input, &lo, &hi);
    cv::Mat frame = input.clone();
    QVERIFY(denoiser.denoise(frame));
    // The frame's own range, not the half range a smoother starting from zero would give.
    QCOMPARE(denoiser.smoothedRange().at<float>(0), static_cast<float>(lo));
    QCOMPARE(denoiser.smoothedRange().at<float>(1), static_cast<float>(hi));
    cv::minMaxLoc(frame, &lo, &hi);
    // The denoised frame stays near the scene's level; these bounds come from the synthetic
    // scene's values.
    QVERIFY2(lo > 2880.0 && hi > 3240.0 && hi < 3270.0, qPrintable(QStringLiteral("%1 %2").arg(lo).arg(hi)));
    QVERIFY(std::abs(cv::mean(frame)[0] - cv::mean(clean)[0]) < 1.0);

    // The same range again keeps the estimate; a wider frame is followed, not jumped to.
    const cv::Mat first = denoiser.smoothedRange().clone();
    frame = input.clone();
    QVERIFY(denoiser.denoise(frame));
    // Feeding the same extremes again must leave the estimate exactly unchanged.
    QCOMPARE(cv::norm(denoiser.smoothedRange(), first, cv::NORM_INF), 0.0);
    cv::Mat hotter = input.clone();
    hotter.at<float>(10, 10) = 3500.0f;
    QVERIFY(denoiser.denoise(hotter));
    const float high = denoiser.smoothedRange().at<float>(1);
    // A 3500 hot spot pulls the top end up by more than 10 but leaves it well short of 3500.
    QVERIFY(high > first.at<float>(1) + 10.0f && high < 3490.0f);
    // The frame is clipped to the smoothed range before the network sees it.
    QVERIFY(hotter.at<float>(10, 10) < high + 20.0f);
}

// The input is (clipped - lo) x 1 / (hi - lo) and the output is scaled back by the same range, to the bit.
void TestDnnDenoiser::stepScalesAroundTheSmoothedRange()
{
    DnnDenoiser denoiser(kWithAvx2);
    const cv::Mat input = noisyThermalScene(62, 80);
    cv::Mat frame = input.clone();
    // The first frame sets the smoothed range to that frame's own extremes.
    QVERIFY(denoiser.denoise(frame));
    // Outliers beyond the smoothed range of the second frame: they get clipped.
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(input, &lo, &hi);
    frame = input.clone();
    frame.at<float>(3, 4) = static_cast<float>(hi) + 60.0f;
    frame.at<float>(5, 6) = static_cast<float>(lo) - 60.0f;
    const cv::Mat original = frame.clone();
    QVERIFY(denoiser.denoise(frame));
    const float low = denoiser.smoothedRange().at<float>(0);
    const float high = denoiser.smoothedRange().at<float>(1);
    // The second frame's outliers move the range, but not as far as the outliers themselves.
    QVERIFY(low > lo - 60.0 && high < hi + 60.0);

    const float span = high - low;
    cv::Mat shifted;
    // Rebuilds the network input by hand: clip to low..high, then subtract low.
    cv::subtract(cv::max(cv::min(original, high), low), cv::Scalar(low), shifted);
    cv::Mat normalised;
    shifted.convertTo(normalised, CV_32F, 1.0 / span);
    // A separate fresh denoiser supplies the reference forward pass on the hand-built input.
    DnnDenoiser reference(kWithAvx2);
    const cv::Mat out = reference.forward(normalised);
    QVERIFY(!out.empty());
    cv::Mat expected;
    out.convertTo(expected, CV_32F, span, low);
    // An exact match shows the output is scaled back by span and offset by low with no other
    // change.
    QCOMPARE(cv::norm(frame, expected, cv::NORM_INF), 0.0);
}

void TestDnnDenoiser::narrowRangeSkipsTheNetwork_data()
{
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::addColumn<bool>("denoised");
    QTest::newRow("uniform") << 3000.0f << 3000.0f << false;
    QTest::newRow("half a deci-Kelvin") << 3000.0f << 3000.5f << false;
    // The first frame's smoothed range is its own, so these spans are the ones the limit sees.
    QTest::newRow("just under one deci-Kelvin") << 3000.0f << 3000.99951171875f << false;
    // The cut sits at a span of one deci-Kelvin: from there on the network runs, anything below is
    // skipped.
    QTest::newRow("one deci-Kelvin") << 3000.0f << 3001.0f << true;
    QTest::newRow("two deci-Kelvin") << 3000.0f << 3002.0f << true;
}

void TestDnnDenoiser::narrowRangeSkipsTheNetwork()
{
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(bool, denoised);
    DnnDenoiser denoiser(kWithAvx2);
    cv::Mat input(50, 50, CV_32FC1, cv::Scalar(low));
    input.at<float>(7, 7) = high;
    cv::Mat frame = input.clone();
    QCOMPARE(denoiser.denoise(frame), denoised);
    // Skipped or not, the smoothed range is updated to the frame's own span.
    QCOMPARE(denoiser.smoothedRange().at<float>(1) - denoiser.smoothedRange().at<float>(0), high - low);
    if (!denoised)
        QCOMPARE(cv::norm(frame, input, cv::NORM_INF), 0.0);
    // A real frame afterwards is denoised: the skipped frames left nothing broken behind.
    cv::Mat scene = noisyThermalScene(50, 50);
    QVERIFY(denoiser.denoise(scene));
    // checkRange also rejects NaN and infinite values, so the output must be all finite numbers.
    QVERIFY(cv::checkRange(scene));
}

// The range smoother's steps (depth 0.5, initial error 0.5, change gain 0.5) after it starts from
// the first frame's range, worked through in single precision by a separate script:
// gain = e / (e + 0.5), x += gain (z - x), e = (1 - gain) e + 0.5 |change|.
void TestDnnDenoiser::rangeSmootherSteps()
{
    struct Step
    {
        float lo, hi;
        double smoothedLo, smoothedHi;
    };
    // Each row plants a low and a high extreme into a 3000 frame and gives the smoothed ends
    // expected after that frame, within 0.01.
    const Step steps[] = {
        {2900.0f, 3100.0f, 2900.0, 3100.0},
        {2880.0f, 3140.0f, 2893.333, 3113.333},
        {2880.0f, 3140.0f, 2881.667, 3138.182},
        {2920.0f, 3100.0f, 2917.169, 3101.426},
    };
    DnnDenoiser denoiser(kWithAvx2);
    for (const Step &step : steps) {
        cv::Mat frame(50, 50, CV_32FC1, cv::Scalar(3000.0));
        frame.at<float>(10, 10) = step.lo;
        frame.at<float>(40, 30) = step.hi;
        QVERIFY(denoiser.denoise(frame));
        const double lo = denoiser.smoothedRange().at<float>(0);
        const double hi = denoiser.smoothedRange().at<float>(1);
        QVERIFY2(std::abs(lo - step.smoothedLo) < 0.01 && std::abs(hi - step.smoothedHi) < 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(lo, 0, 'f', 3).arg(hi, 0, 'f', 3)));
    }
}

void TestDnnDenoiser::denoisesBetterThanTheInput_data()
{
    // Uses the same three frame sizes as the forward-pass test.
    forwardPassMatchesTrainingFramework_data();
}

void TestDnnDenoiser::denoisesBetterThanTheInput()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    DnnDenoiser denoiser(kWithAvx2);
    cv::Mat clean;
    const cv::Mat input = noisyThermalScene(rows, cols, &clean);
    cv::Mat frame = input.clone();
    QVERIFY(denoiser.denoise(frame));
    // Better than the 3 x 3 median by a clear margin, and most of the noise gone away from edges.
    cv::Mat median;
    cv::medianBlur(input, median, 3);
    const double medianError = rmse(median, clean);
    const double after = rmse(frame, clean);
    QVERIFY2(after < 0.7 * medianError, qPrintable(QStringLiteral("%1 vs median %2").arg(after).arg(medianError)));
    const cv::Mat flat = awayFromEdges(clean);
    const double before = rmse(input, clean, flat);
    const double afterFlat = rmse(frame, clean, flat);
    QVERIFY2(afterFlat < 0.5 * before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterFlat)));
    // No border artefact: each outermost row and column comes out cleaner than it went in.
    const cv::Rect sides[] = {{0, 0, cols, 1}, {0, rows - 1, cols, 1}, {0, 0, 1, rows}, {cols - 1, 0, 1, rows}};
    for (const cv::Rect &side : sides) {
        // The third argument limits the error to the pixels away from edges, so scene edges do not
        // dominate the side scores.
        const double inSide = rmse(input(side), clean(side), flat(side));
        const double outSide = rmse(frame(side), clean(side), flat(side));
        QVERIFY2(outSide < 0.8 * inSide, qPrintable(QStringLiteral("%1,%2: %3 -> %4")
                                                      .arg(side.x).arg(side.y).arg(inSide).arg(outSide)));
    }
}

// Runs with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestDnnDenoiser)
#include "tst_dnndenoiser.moc"
