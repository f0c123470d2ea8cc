/*
 * Checks the record types that pass between the library's components. It verifies that registering
 * them makes every type name known to Qt's meta-type system and leaves the denoiser's network
 * files readable. It checks that configurations and results start with the expected defaults and
 * copy without sharing state, and that they survive queued delivery to a worker thread and back.
 * Sender emits the records, Echo and StateReceiver run their slots in the worker thread they were
 * moved to and record that thread, and Echo emits each record back. initTestCase registers the
 * types before any test slot runs, because queued connections can only copy registered argument
 * types.
 */
#include "dnndenoiser.h"
#include "iniparameters.h"
#include "metatypes.h"
#include "payloadbuilder.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <cmath>

using namespace libtembraqt5;

namespace {

// Lives in a worker thread and sends back what it received, both ways by queued connection.
class Echo : public QObject
{
    Q_OBJECT
public slots:
    // Runs in the thread that owns the Echo. Recording the thread lets the test check that the
    // slot ran in the worker. Re-emitting hands the config back to the test thread across a second
    // queued connection.
    void receiveConfig(libtembraqt5::ThermogramProcessorConfig config)
    {
        mThread = QThread::currentThread();
        emit configEchoed(config);
    }
    void receiveResult(libtembraqt5::ThermogramProcessorResult result)
    {
        mThread = QThread::currentThread();
        emit resultEchoed(result);
    }
signals:
    void configEchoed(libtembraqt5::ThermogramProcessorConfig config);
    void resultEchoed(libtembraqt5::ThermogramProcessorResult result);

public:
    // Set by whichever slot ran last, and null until a record has arrived.
    QThread *mThread = nullptr;
};

// Only emits. Its signals carry the records by value, so a queued connection has to copy them
// through the meta-type system.
class Sender : public QObject
{
    Q_OBJECT
signals:
    void sendConfig(libtembraqt5::ThermogramProcessorConfig config);
    void sendResult(libtembraqt5::ThermogramProcessorResult result);
    // Spelled with the unqualified enum name, so the text-based connection in
    // stateTravelsUnderShortName names it the same way.
    void sendState(TembraEvkState state);
};

class StateReceiver : public QObject
{
    Q_OBJECT
public slots:
    // Called in the worker thread. The enum is stored as an int so the test thread can poll it
    // without a lock.
    void receiveState(TembraEvkState state)
    {
        mThread = QThread::currentThread();
        mGot = int(state);
    }

public:
    // Holds -1 until a state arrives. It is atomic because the worker writes it while the test
    // thread polls it in QTRY_COMPARE_WITH_TIMEOUT.
    std::atomic<int> mGot{-1};
    std::atomic<QThread *> mThread{nullptr};
};

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Registration must come before every queued connection below, or queued delivery of these
    // record types cannot copy the arguments.
    void initTestCase() { registerTembraMetaTypes(); }

    void registeredNames()
    {
        // Both the namespaced and the bare enum name are listed, because text-based connections
        // may spell either one.
        for (const char *name :
             {"libtembraqt5::TembraEvkState", "TembraEvkState", "libtembraqt5::Thermogram<ushort>",
              "libtembraqt5::ThermogramProcessorConfig", "libtembraqt5::ThermogramProcessorResult",
              "libtembraqt5::LifeDetectionConfig", "libtembraqt5::Thermogram<float>"}) {
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
        }
        // Both spellings must map to one type id, so an argument named either way is the same type
        // to Qt.
        QCOMPARE(QMetaType::type("TembraEvkState"), QMetaType::type("libtembraqt5::TembraEvkState"));
        registerTembraMetaTypes(); // a second call is harmless
    }

    // The registration brings the library's own resources: a program that registers the records
    // cannot end up with processors that run without their denoiser.
    void registrationBringsTheNetwork_data()
    {
        // Each row names one of the two network files the denoiser loads, with their paths taken
        // from DnnDenoiser.
        QTest::addColumn<QString>("path");
        QTest::newRow("binary graph") << DnnDenoiser::kModelPath;
        QTest::newRow("text graph") << DnnDenoiser::kConfigPath;
    }

    void registrationBringsTheNetwork()
    {
        QFETCH(QString, path);
        // Called again inside the test so the row depends on registration alone, whatever ran
        // before it.
        registerTembraMetaTypes();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        // A size over 1000 bytes rules out an empty or truncated file; the contents themselves are
        // not checked.
        QVERIFY(file.readAll().size() > 1000);
    }

    void configDefaults()
    {
        // A default-constructed config. Each comparison pins one default, so changing a default in
        // the library fails here.
        const ThermogramProcessorConfig c;
        QCOMPARE(c.moduleVariant, 9);
        QCOMPARE(c.windowMultiplier, 1u);
        QCOMPARE(c.temperatureUnit, TemperatureUnit::DEGREE_C);
        QCOMPARE(c.colorPalette, ColorPalette::HEATED_IRON);
        QVERIFY(c.autoscale && !c.removeExtremeMinMax && c.dnnDenoise);
        QVERIFY(!c.heatupCompensationEnabled && !c.dnlceEnable);
        QCOMPARE(c.percentile, 0.001f);
        QCOMPARE(c.scaleMin, 21.0);
        QCOMPARE(c.scaleMax, 36.0);
        QCOMPARE(c.pixelFilter.type, PixelFilterType::PIXEL_FILTER_SIDE_WINDOW_BILATERAL);
        // The extra parentheses keep the comma in the brace list from splitting the macro's
        // arguments.
        QCOMPARE(c.pixelFilter.parameters, (std::vector<double>{3.0, 3.0}));
        QCOMPARE(c.lifeDetection.minTemp, 28.0);
        QCOMPARE(c.lifeDetection.maxArea, 300.0);
        QVERIFY(c.lifeDetection.isCheckArea && !c.lifeDetection.isCheckCircularity);
        QCOMPARE(c.targetAdaptiveBlockSize, 97);
        QCOMPARE(c.targetAdaptiveC, -29.0);
        // Two sample entries of the two-dimensional ifovParameters table are checked rather than
        // the whole table.
        QCOMPARE(c.ifovParameters[2][0], 1.3125f);
        QCOMPARE(c.ifovParameters[5][6], -0.023f);
        QCOMPARE(c.iniDefaults.emissivity, 0.97f);
        QCOMPARE(c.iniDefaults.filterLevel, QStringLiteral("Low"));
        QCOMPARE(c.iniDefaults.colormap, QStringLiteral("INFERNO"));
        QVERIFY(!c.iniDefaults.hasInitFile);
        // Even with the median type and the extra constructor arguments, the parameter vector
        // still reads {3.0, 3.0}.
        const PixelFilterConfig f(PixelFilterType::PIXEL_FILTER_MEDIAN, true, 5);
        QCOMPARE(f.parameters, (std::vector<double>{3.0, 3.0}));
    }

    void copiesAreIndependent()
    {
        ThermogramProcessorConfig a;
        // Changing nested members of the copy (the vector, the QString, the QImage, the QVector
        // and the QPolygonF) must leave the original untouched. Qt's implicitly shared types
        // detach on write.
        ThermogramProcessorConfig b = a;
        b.pixelFilter.parameters[0] = 9.0;
        b.iniDefaults.colormap = QStringLiteral("BONE");
        QCOMPARE(a.pixelFilter.parameters[0], 3.0);
        QCOMPARE(a.iniDefaults.colormap, QStringLiteral("INFERNO"));

        ThermogramProcessorResult r;
        r.image = QImage(4, 4, QImage::Format_RGB888);
        r.image.fill(Qt::black);
        r.deadPixels = {QPoint(1, 2)};
        r.contour = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)});
        ThermogramProcessorResult copy = r;
        // setPixel on the copy must detach the shared image data, so r.image keeps its black
        // pixel.
        copy.image.setPixel(0, 0, qRgb(255, 0, 0));
        copy.deadPixels.append(QPoint(3, 4));
        copy.contour[0] = QPointF(5, 5);
        QCOMPARE(r.image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(r.deadPixels.size(), 1);
        QCOMPARE(r.contour[0], QPointF(0, 0));
    }

    void resultDefaultsAndFieldwiseConstruction()
    {
        // NaN compares unequal to everything, so these fields are tested with std::isnan rather
        // than by value.
        const ThermogramProcessorResult d;
        QVERIFY(std::isnan(d.scaleMin) && std::isnan(d.scaleMax) && std::isnan(d.frameMin)
                && std::isnan(d.frameMax) && std::isnan(d.frameMean));
        QCOMPARE(d.temperatureUnit, TemperatureUnit::DEGREE_C);
        QCOMPARE(d.windowMultiplier, 0u);
        QVERIFY(d.image.isNull() && d.lifeDetectionImage.isNull());
        QVERIFY(d.thermogram.isEmpty() && d.contour.isEmpty() && d.deadPixels.isEmpty());
        QCOMPARE(d.roiMean, 0.0);

        // An aggregate filled in field order. The constructor below spreads its fields into the
        // result, as the checks of deadPixelCount and deadPixels show.
        DeadPixelInfo dead{true, 2, {QPoint(1, 0), QPoint(3, 4)}};
        // The later checks read the second number as centroidY (2.5), the fifth as contourMinTemp
        // (29.0) and the last as contourPixelCount (12).
        ContourInfo target{QPolygonF(QVector<QPointF>{QPointF(5, 5)}), 1.5, 2.5, 30.0, 29.0, 31.0, 12};
        Thermogram<float> t;
        t.width = 1;
        t.height = 1;
        t.data = {25.0f};
        // Positional construction: the checks confirm scaleMin 1.0 and frameMean 5.0 at the two
        // ends of the first five numbers, and the 3 becomes windowMultiplier.
        const ThermogramProcessorResult r(QImage(2, 2, QImage::Format_RGB888), 1, 2, 3, 4, 5, true, true, dead,
                                          QByteArray("raw"), t, 3, TemperatureUnit::KELVIN, QImage(), {LifeRegion()},
                                          6.5, target);
        QCOMPARE(r.scaleMin, 1.0);
        QCOMPARE(r.frameMean, 5.0);
        QVERIFY(r.autoscale && r.testMode && r.deadPixelMode);
        QCOMPARE(r.deadPixelCount, 2);
        QCOMPARE(r.deadPixels.at(1), QPoint(3, 4));
        QCOMPARE(r.rawData, QByteArray("raw"));
        QCOMPARE(r.getThermogram().data, std::vector<float>{25.0f});
        QCOMPARE(r.windowMultiplier, 3u);
        QCOMPARE(r.temperatureUnit, TemperatureUnit::KELVIN);
        QCOMPARE(int(r.lifeRegions.size()), 1);
        // A default-constructed LifeRegion is expected to carry a score of 1.0.
        QCOMPARE(r.lifeRegions[0].score, 1.0);
        QCOMPARE(r.roiMean, 6.5);
        QCOMPARE(r.contour.size(), 1);
        QCOMPARE(r.centroidY, 2.5);
        QCOMPARE(r.contourMinTemp, 29.0);
        QCOMPARE(r.contourPixelCount, 12);
    }

    void iniParameterDefaults()
    {
        // A fresh IniParameters reports default_settings as true and leaves its text fields empty,
        // unlike the config's iniDefaults, which carry filter and colormap names.
        const IniParameters ini;
        QVERIFY(ini.default_settings);
        QCOMPARE(ini.gain, 1.0f);
        QCOMPARE(ini.emissivity, 0.97f);
        QVERIFY(ini.filter_level.isEmpty() && ini.colormap.isEmpty() && ini.record_save_path.isEmpty());
        QCOMPARE(ini.pw_heatup_compensation_a1, -0.05f);
        QCOMPARE(ini.test_mode_contour_threshold, 190);
        QCOMPARE(ini.correctionParameters[1][0], 1.125f);
        QCOMPARE(ini.correctionParameters[4][1], 8.1f);
        // correctionKey builds the INI key for a row and column of correctionParameters. These
        // three samples pin the naming at three positions.
        QCOMPARE(IniParameters::correctionKey(0, 0), QStringLiteral("la1_no_window_ifov"));
        QCOMPARE(IniParameters::correctionKey(5, 6), QStringLiteral("la3_with_window_p5"));
        QCOMPARE(IniParameters::correctionKey(4, 3), QStringLiteral("la2_with_window_p2"));
    }

    // Both records go out over queued connections into the worker thread and come back the same
    // way to the test thread. Every field set here is then compared after the round trip.
    void queuedDeliveryAcrossThreads()
    {
        QThread worker;
        Echo echo;
        Sender sender;
        // The object can be moved before the thread starts; its queued slots run once the worker's
        // event loop is running.
        echo.moveToThread(&worker);
        connect(&sender, &Sender::sendConfig, &echo, &Echo::receiveConfig, Qt::QueuedConnection);
        connect(&sender, &Sender::sendResult, &echo, &Echo::receiveResult, Qt::QueuedConnection);
        worker.start();

        ThermogramProcessorConfig config;
        config.windowMultiplier = 5;
        config.colorPalette = ColorPalette::BONE;
        config.lifeDetection.minTemp = 30.5;
        config.iniDefaults.colormap = QStringLiteral("OCEAN");
        config.ifovParameters[3][4] = 42.0f;
        ThermogramProcessorConfig gotConfig;
        // The lambda runs in the test thread because this is its context object, so writing the
        // locals needs no lock.
        connect(&echo, &Echo::configEchoed, this,
                [&](const ThermogramProcessorConfig &c) { gotConfig = c; }, Qt::QueuedConnection);

        ThermogramProcessorResult result;
        result.thermogram.width = 2;
        result.thermogram.height = 1;
        result.thermogram.data = {1.0f, 2.0f};
        // A 5200-byte payload from the test's payload builder, compared by size after the round
        // trip.
        result.rawData = tembratest::indexPayload(5200);
        result.deadPixels = {QPoint(7, 8)};
        result.scaleMax = 99.0;
        ThermogramProcessorResult gotResult;
        connect(&echo, &Echo::resultEchoed, this,
                [&](const ThermogramProcessorResult &r) { gotResult = r; }, Qt::QueuedConnection);

        emit sender.sendConfig(config);
        emit sender.sendResult(result);
        // Each wait processes the test thread's events, which is what lets the queued echo lambdas
        // run. The remaining fields are compared only after both records have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(gotConfig.windowMultiplier, 5u, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(gotResult.scaleMax, 99.0, 30000);
        // This holds only if the slots ran in the worker and not in the test thread.
        QCOMPARE(echo.mThread, &worker);
        QCOMPARE(gotConfig.colorPalette, ColorPalette::BONE);
        QCOMPARE(gotConfig.lifeDetection.minTemp, 30.5);
        QCOMPARE(gotConfig.iniDefaults.colormap, QStringLiteral("OCEAN"));
        QCOMPARE(gotConfig.ifovParameters[3][4], 42.0f);
        QCOMPARE(gotResult.thermogram.data, (std::vector<float>{1.0f, 2.0f}));
        QCOMPARE(gotResult.rawData.size(), 5200);
        QCOMPARE(gotResult.deadPixels.value(0), QPoint(7, 8));

        // Stop and join the worker before it and echo go out of scope, since destroying a running
        // QThread aborts the program.
        worker.quit();
        worker.wait();
    }

    void stateTravelsUnderShortName()
    {
        // Connections by signature text look the argument up by the name the signature spells,
        // here without the namespace; an unknown name refuses the queued connection.
        QThread worker;
        Sender sender;
        StateReceiver receiver;
        receiver.moveToThread(&worker);
        // Wrapping connect in QVERIFY makes a refused connection fail at once instead of after the
        // 30-second wait.
        QVERIFY(connect(&sender, SIGNAL(sendState(TembraEvkState)), &receiver,
                        SLOT(receiveState(TembraEvkState)), Qt::QueuedConnection));
        worker.start();
        emit sender.sendState(GETTING_CONTINUOUS);
        // The int stored by the slot is compared with the value of the enum that was sent.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.mGot.load(), int(GETTING_CONTINUOUS), 30000);
        QCOMPARE(receiver.mThread.load(), &worker);
        worker.quit();
        worker.wait();
    }
};

// Runs with a QCoreApplication, which supplies the event loop for the queued deliveries without a
// GUI.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
