// Settings operations, unit conversion, ini records, results, frame rate, target write-back and
// smart-device control of the kit controller.

#include "evkfixture.h"
#include "invokeandwait.h"
#include "logcapture.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace libtembraqt5;
using namespace tembratest;

using Operation = std::function<void(TembraEvk &)>;
using ConfigCheck = std::function<bool(const ThermogramProcessorConfig &)>;
using FrameList = QList<QByteArray>;
// Registers the std::function aliases with Qt's meta-type system, so QTest data columns and QFETCH
// can carry whole operations and predicates as row values.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(ConfigCheck)

namespace {

// Builds a default result with only the centroid set. The target write-back tests need nothing
// else, and every other field keeps its default.
ThermogramProcessorResult resultWithCentroid(double x, double y)
{
    ThermogramProcessorResult r;
    r.centroidX = x;
    r.centroidY = y;
    return r;
}

void deliver(TembraEvk &evk, const ThermogramProcessorResult &result)
{
    // Calls the controller's private result slot by name over a direct connection. The whole
    // handling of the result (forwarding, any rate, any queued target frames) is therefore done
    // before this returns. The type in Q_ARG carries its namespace so that it matches the slot's
    // registered signature. QVERIFY fails the test if the call cannot be made.
    QVERIFY(QMetaObject::invokeMethod(&evk, "_receiveProcessorResult", Qt::DirectConnection,
                                      Q_ARG(libtembraqt5::ThermogramProcessorResult, result)));
}

void sendSmartDevice(TembraEvk &evk, int cmd, int value)
{
    // Encodes command and value as two zero-padded upper-case hex digits each. For example, cmd 2
    // with value 7 gives "0207", and cmd 255 with value 255 gives "FFFF". The smartDevice test
    // rebuilds the same text to match the first log line.
    const QByteArray input = QByteArray::number(cmd, 16).rightJustified(2, '0').toUpper()
                             + QByteArray::number(value, 16).rightJustified(2, '0').toUpper();
    // Hands the slot the encoded text and the two numbers separately, the way a parsed message
    // would arrive, and runs it synchronously.
    QVERIFY(QMetaObject::invokeMethod(&evk, "_receiveSmartDeviceControl", Qt::DirectConnection,
                                      Q_ARG(QByteArray, input), Q_ARG(int, cmd), Q_ARG(int, value)));
}

// A manual monotonic clock.
struct ManualClock
{
    // The milliseconds the controller reads as its time. Tests set it before each delivery, so
    // every rate and interval is exact whatever the machine's load.
    qint64 now = 0;
    TembraEvk::MillisecondClock source()
    {
        // Returns a callable that reads now on every call, so later assignments are seen. It
        // captures this, so the clock must outlive the controller. Each test declares the clock
        // before the controller, and locals are destroyed in reverse order.
        return [this] { return now; };
    }
};

// Accepts any settings, for rows where only the frames and the emission count matter.
const ConfigCheck kAnyConfig = [](const ThermogramProcessorConfig &) { return true; };

} // namespace

// Drives the controller without the simulated kit. Operations run against a loopback peer, results
// and smart-device messages are injected through the private slots, and queued frames are
// collected with drain. No pacing tick happens unless a test calls tick, so each check is
// deterministic.
class TestTembraEvkSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives: the board the peer presents (NONE means no transport while the operation
    // runs), a preparation, the operation, the exact frames it queues in order, a predicate on the
    // resulting settings, and how many settings emissions the operation alone causes.
    void operations_data()
    {
        QTest::addColumn<Board>("board");
        QTest::addColumn<Operation>("prepare");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<FrameList>("frames");
        QTest::addColumn<ConfigCheck>("check");
        QTest::addColumn<int>("emissions");

        const Operation nothing = [](TembraEvk &) {};
        // Turns the denoiser off and then reduce-NETD on, the state in which writeTargetPixel
        // queues frames (the two rows without it queue nothing). It then drains what this queued,
        // so the row's own frames start from an empty queue.
        const Operation denoiserOffReduceOn = [](TembraEvk &evk) {
            evk.setDnnDenoiseEnabled(false);
            evk.setReduceNetd(true);
            drain(evk);
        };
        // Wraps lambdas in the aliased std::function types so they stream into the typed columns.
        // A bare lambda has its own closure type, which is not the column's registered meta-type.
        auto op = [](std::function<void(TembraEvk &)> f) { return Operation(std::move(f)); };
        auto check = [](std::function<bool(const ThermogramProcessorConfig &)> f) { return ConfigCheck(std::move(f)); };

        // Auto gain on an ordinary board queues one write to B9 with value 01. The Quarvel and
        // no-transport rows queue nothing, so the operation depends on the board being known.
        QTest::newRow("auto gain") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.requestAutoGain(); })
                                   << FrameList{"#000CWREGB901XXXX"} << kAnyConfig << 0;
        QTest::newRow("auto gain quarvel") << Board::QUARVEL << nothing
                                           << op([](TembraEvk &e) { e.requestAutoGain(); }) << FrameList{}
                                           << kAnyConfig << 0;
        QTest::newRow("auto gain no transport") << Board::NONE << nothing
                                                << op([](TembraEvk &e) { e.requestAutoGain(); }) << FrameList{}
                                                << kAnyConfig << 0;
        // Gain levels 0, 1 and 2 become register values 02, 03 and 04. The 7 and -1 rows below
        // show that any other level falls back to 00 instead of being clamped to the nearest
        // level.
        QTest::newRow("gain 0") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setGain(0); })
                                << FrameList{"#000CWREGB902XXXX"} << kAnyConfig << 0;
        QTest::newRow("gain 1") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setGain(1); })
                                << FrameList{"#000CWREGB903XXXX"} << kAnyConfig << 0;
        QTest::newRow("gain 2") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setGain(2); })
                                << FrameList{"#000CWREGB904XXXX"} << kAnyConfig << 0;
        QTest::newRow("gain 7") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setGain(7); })
                                << FrameList{"#000CWREGB900XXXX"} << kAnyConfig << 0;
        QTest::newRow("gain -1") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setGain(-1); })
                                 << FrameList{"#000CWREGB900XXXX"} << kAnyConfig << 0;
        // On Quarvel and Vantrel boards the gain operation queues nothing, whatever the level.
        QTest::newRow("gain 7 quarvel") << Board::QUARVEL << nothing << op([](TembraEvk &e) { e.setGain(7); })
                                        << FrameList{} << kAnyConfig << 0;
        QTest::newRow("gain 1 vantrel") << Board::VANTREL << nothing << op([](TembraEvk &e) { e.setGain(1); })
                                        << FrameList{} << kAnyConfig << 0;

        // Emissivity goes out as a whole percentage, truncated: 97.9 gives 0x61, which is 97. In
        // these rows no transport is attached during the call, so the frame waits in the queue and
        // leaves once the peer attaches.
        QTest::newRow("emissivity 97.9") << Board::NONE << nothing
                                         << op([](TembraEvk &e) { e.setEmissivity(97.9); })
                                         << FrameList{"#000CWREGCA61XXXX"} << kAnyConfig << 0;
        QTest::newRow("emissivity 5") << Board::NONE << nothing << op([](TembraEvk &e) { e.setEmissivity(5); })
                                      << FrameList{"#000CWREGCA05XXXX"} << kAnyConfig << 0;
        // Out-of-range emissivities are clamped to the byte: 9500 gives 0xFF and -3 gives 0x00.
        // Neither wraps.
        QTest::newRow("emissivity 9500 clamped")
            << Board::NONE << nothing << op([](TembraEvk &e) { e.setEmissivity(9500); })
            << FrameList{"#000CWREGCAFFXXXX"} << kAnyConfig << 0;
        QTest::newRow("emissivity -3 clamped") << Board::NONE << nothing
                                               << op([](TembraEvk &e) { e.setEmissivity(-3); })
                                               << FrameList{"#000CWREGCA00XXXX"} << kAnyConfig << 0;
        // Sensitivity is sent in hundredths: 0.95 gives 0x5F, which is 95. The next rows show 1.05
        // giving 0x69 (105, rounded), 2.55 giving 0xFF, and 3.0 clamped to 0xFF rather than
        // becoming 300.
        QTest::newRow("sensitivity 0.95") << Board::NONE << nothing
                                          << op([](TembraEvk &e) { e.setSensitivity(0.95); })
                                          << FrameList{"#000CWREGC25FXXXX"} << kAnyConfig << 0;
        QTest::newRow("sensitivity 1.05 rounded") << Board::NONE << nothing
                                                  << op([](TembraEvk &e) { e.setSensitivity(1.05); })
                                                  << FrameList{"#000CWREGC269XXXX"} << kAnyConfig << 0;
        QTest::newRow("sensitivity 2.55") << Board::NONE << nothing
                                          << op([](TembraEvk &e) { e.setSensitivity(2.55); })
                                          << FrameList{"#000CWREGC2FFXXXX"} << kAnyConfig << 0;
        QTest::newRow("sensitivity 3 clamped") << Board::NONE << nothing
                                               << op([](TembraEvk &e) { e.setSensitivity(3.0); })
                                               << FrameList{"#000CWREGC2FFXXXX"} << kAnyConfig << 0;
        // The temperature offset goes out in tenths as a signed byte: -0.5 is -5, sent as 0xFB.
        // Unlike the register-only settings, it also emits the settings once, and the settings
        // hold the value unconverted.
        QTest::newRow("offset -0.5") << Board::NONE << nothing << op([](TembraEvk &e) { e.setTempOffset(-0.5); })
                                     << FrameList{"#000CWREGCBFBXXXX"}
                                     << check([](const ThermogramProcessorConfig &c) { return c.tempOffset == -0.5f; })
                                     << 1;
        // 0.05 comes out as 0x01, so half a tenth rounds up instead of truncating to 0x00.
        QTest::newRow("offset 0.05 rounds up") << Board::NONE << nothing
                                               << op([](TembraEvk &e) { e.setTempOffset(0.05); })
                                               << FrameList{"#000CWREGCB01XXXX"} << kAnyConfig << 1;
        // -1.5 is -15 tenths, 0xF1 in two's complement; the next row sends 1.5 as 0x0F.
        QTest::newRow("offset -1.5") << Board::NONE << nothing << op([](TembraEvk &e) { e.setTempOffset(-1.5); })
                                     << FrameList{"#000CWREGCBF1XXXX"} << kAnyConfig << 1;
        QTest::newRow("offset 1.5") << Board::NONE << nothing << op([](TembraEvk &e) { e.setTempOffset(1.5); })
                                    << FrameList{"#000CWREGCB0FXXXX"} << kAnyConfig << 1;
        // 13.0 would be 130 tenths, beyond a signed byte. It is clamped to 127 (0x7F) instead of
        // wrapping to a negative byte, while the settings keep the full 13.0.
        QTest::newRow("offset 13 clamped, not wrapped")
            << Board::NONE << nothing << op([](TembraEvk &e) { e.setTempOffset(13.0); })
            << FrameList{"#000CWREGCB7FXXXX"}
            << check([](const ThermogramProcessorConfig &c) { return c.tempOffset == 13.0f; }) << 1;
        // -12.8 is exactly -128 tenths, 0x80, the lowest value the byte holds.
        QTest::newRow("offset -12.8") << Board::NONE << nothing << op([](TembraEvk &e) { e.setTempOffset(-12.8); })
                                      << FrameList{"#000CWREGCB80XXXX"} << kAnyConfig << 1;
        // OTF is sent as the value itself, 5 as 0x05. The next row clamps 300 to 0xFF instead of
        // letting it wrap to 0x2C.
        QTest::newRow("otf 5") << Board::NONE << nothing << op([](TembraEvk &e) { e.setOtf(5); })
                               << FrameList{"#000CWREGCD05XXXX"} << kAnyConfig << 0;
        QTest::newRow("otf 300 clamped") << Board::NONE << nothing << op([](TembraEvk &e) { e.setOtf(300); })
                                         << FrameList{"#000CWREGCDFFXXXX"} << kAnyConfig << 0;

        // In both D0 rows the temporal filter ends up disabled whatever the argument, and no
        // settings are emitted.
        const ConfigCheck temporalOff = [](const ThermogramProcessorConfig &c) { return !c.temporalFilterEnabled; };
        QTest::newRow("D0 on") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setFilterRegisterD0(true); })
                               << FrameList{"#000CWREGD00302DF"} << temporalOff << 0;
        QTest::newRow("D0 off") << Board::ORDINARY << nothing
                                << op([](TembraEvk &e) { e.setFilterRegisterD0(false); })
                                << FrameList{"#000CWREGD00002DC"} << temporalOff << 0;
        // On a Vantrel board the D0 operation queues nothing and leaves the settings alone.
        QTest::newRow("D0 on vantrel") << Board::VANTREL << nothing
                                       << op([](TembraEvk &e) { e.setFilterRegisterD0(true); }) << FrameList{}
                                       << kAnyConfig << 0;

        // Builds a predicate that the stark flag ends up as given.
        auto stark = [](bool on) {
            return ConfigCheck([on](const ThermogramProcessorConfig &c) { return c.starkEnabled == on; });
        };
        // On an ordinary board, register 20 is written with 03 and the stark flag stays off with
        // no emission. On Quarvel and Vantrel boards nothing is sent and the flag follows the
        // argument, with one emission.
        QTest::newRow("20 on") << Board::ORDINARY << nothing << op([](TembraEvk &e) { e.setFilterRegister20(true); })
                               << FrameList{"#000CWREG2003XXXX"} << stark(false) << 0;
        QTest::newRow("20 off") << Board::ORDINARY
                                << op([](TembraEvk &e) {
                                       // starkEnabled can only be set on a special board; start from off.
                                       e.setFilterRegister20(true);
                                       // Drains the preparation's write, so only the "off" frame
                                       // is compared, and so its emission is not counted.
                                       drain(e);
                                   })
                                << op([](TembraEvk &e) { e.setFilterRegister20(false); })
                                << FrameList{"#000CWREG2000XXXX"} << stark(false) << 1;
        QTest::newRow("20 on vantrel") << Board::VANTREL << nothing
                                       << op([](TembraEvk &e) { e.setFilterRegister20(true); }) << FrameList{}
                                       << stark(true) << 1;
        QTest::newRow("20 on quarvel") << Board::QUARVEL << nothing
                                       << op([](TembraEvk &e) { e.setFilterRegister20(true); }) << FrameList{}
                                       << stark(true) << 1;
        // Quarvel again, with the flag turned on first, so turning it off is a real change with
        // one emission.
        QTest::newRow("20 off quarvel") << Board::QUARVEL << op([](TembraEvk &e) { e.setFilterRegister20(true); })
                                        << op([](TembraEvk &e) { e.setFilterRegister20(false); }) << FrameList{}
                                        << stark(false) << 1;
        // Without a transport the board is unknown: nothing is sent, the flag stays off and
        // nothing is emitted.
        QTest::newRow("20 on no transport") << Board::NONE << nothing
                                            << op([](TembraEvk &e) { e.setFilterRegister20(true); }) << FrameList{}
                                            << stark(false) << 0;
        // Both register-25 operations write the same register: low on writes 01, high on writes
        // 03, and either off writes 00. On an ordinary board each also emits the settings once; on
        // special boards only the emission remains, and without a transport neither happens.
        QTest::newRow("25 low on") << Board::ORDINARY << nothing
                                   << op([](TembraEvk &e) { e.setFilterRegister25Low(true); })
                                   << FrameList{"#000CWREG2501XXXX"} << kAnyConfig << 1;
        QTest::newRow("25 low off") << Board::ORDINARY << nothing
                                    << op([](TembraEvk &e) { e.setFilterRegister25Low(false); })
                                    << FrameList{"#000CWREG2500XXXX"} << kAnyConfig << 1;
        QTest::newRow("25 high on") << Board::ORDINARY << nothing
                                    << op([](TembraEvk &e) { e.setFilterRegister25High(true); })
                                    << FrameList{"#000CWREG2503XXXX"} << kAnyConfig << 1;
        QTest::newRow("25 high off") << Board::ORDINARY << nothing
                                     << op([](TembraEvk &e) { e.setFilterRegister25High(false); })
                                     << FrameList{"#000CWREG2500XXXX"} << kAnyConfig << 1;
        QTest::newRow("25 low on quarvel") << Board::QUARVEL << nothing
                                           << op([](TembraEvk &e) { e.setFilterRegister25Low(true); })
                                           << FrameList{} << kAnyConfig << 1;
        QTest::newRow("25 high on vantrel") << Board::VANTREL << nothing
                                            << op([](TembraEvk &e) { e.setFilterRegister25High(true); })
                                            << FrameList{} << kAnyConfig << 1;
        QTest::newRow("25 high no transport") << Board::NONE << nothing
                                              << op([](TembraEvk &e) { e.setFilterRegister25High(true); })
                                              << FrameList{} << kAnyConfig << 0;

        // Builds a predicate that the reduce-NETD flag ends up as given.
        auto reduce = [](bool on) {
            return ConfigCheck([on](const ThermogramProcessorConfig &c) { return c.reduceNetd == on; });
        };
        // With the denoiser left as constructed, reduce-NETD queues only D5 with 20. The next row
        // turns the denoiser off, and then a target position for D6 and D7 plus the D4 frame
        // follow, four frames in all.
        QTest::newRow("reduce NETD with denoiser") << Board::NONE << nothing
                                                   << op([](TembraEvk &e) { e.setReduceNetd(true); })
                                                   << FrameList{"#000CWREGD520XXXX"} << reduce(true) << 1;
        QTest::newRow("reduce NETD without denoiser")
            << Board::NONE << op([](TembraEvk &e) { e.setDnnDenoiseEnabled(false); })
            << op([](TembraEvk &e) { e.setReduceNetd(true); })
            << FrameList{"#000CWREGD520XXXX", "#000CWREGD628XXXX", "#000CWREGD71FXXXX", "#000CWREGD403XXXX"}
            << reduce(true) << 1;
        // Turning reduce-NETD off queues the same D520 frame as turning it on; only the settings
        // differ.
        QTest::newRow("reduce NETD off") << Board::ORDINARY << denoiserOffReduceOn
                                         << op([](TembraEvk &e) { e.setReduceNetd(false); })
                                         << FrameList{"#000CWREGD520XXXX"} << reduce(false) << 1;
        // A target pixel goes out as three frames: x to D6, y to D7, then D4. Here 12 and 7 become
        // 0x0C and 0x07. The next two rows queue nothing, once with the denoiser on and once with
        // reduce-NETD off.
        QTest::newRow("target pixel") << Board::ORDINARY << denoiserOffReduceOn
                                      << op([](TembraEvk &e) { e.writeTargetPixel(12, 7); })
                                      << FrameList{"#000CWREGD60CXXXX", "#000CWREGD707XXXX", "#000CWREGD403XXXX"}
                                      << kAnyConfig << 0;
        QTest::newRow("target pixel with denoiser")
            << Board::ORDINARY << op([](TembraEvk &e) { e.setReduceNetd(true); drain(e); })
            << op([](TembraEvk &e) { e.writeTargetPixel(12, 7); }) << FrameList{} << kAnyConfig << 0;
        QTest::newRow("target pixel without reduce NETD")
            << Board::NONE << op([](TembraEvk &e) { e.setDnnDenoiseEnabled(false); })
            << op([](TembraEvk &e) { e.writeTargetPixel(12, 7); }) << FrameList{} << kAnyConfig << 0;
        // x 300 is clamped to 0xFF, while y 159 fits a byte and goes as 0x9F.
        QTest::newRow("target pixel 300 clamped")
            << Board::ORDINARY << denoiserOffReduceOn << op([](TembraEvk &e) { e.writeTargetPixel(300, 159); })
            << FrameList{"#000CWREGD6FFXXXX", "#000CWREGD79FXXXX", "#000CWREGD403XXXX"} << kAnyConfig << 0;

        // Operations that only change the settings.
        QTest::newRow("autoscale") << Board::NONE << nothing << op([](TembraEvk &e) { e.setAutoscaleEnabled(false); })
                                   << FrameList{} << check([](const ThermogramProcessorConfig &c) { return !c.autoscale; })
                                   << 1;
        // The range is stored as given even when the minimum is above the maximum. Nothing
        // reorders it.
        QTest::newRow("scale range") << Board::NONE << nothing
                                     << op([](TembraEvk &e) { e.setScaleRange(40.0, 10.0); }) << FrameList{}
                                     << check([](const ThermogramProcessorConfig &c) {
                                            return c.scaleMin == 40.0 && c.scaleMax == 10.0;
                                        })
                                     << 1;
        QTest::newRow("percentile") << Board::NONE << nothing << op([](TembraEvk &e) { e.setPercentile(0.25); })
                                    << FrameList{}
                                    << check([](const ThermogramProcessorConfig &c) { return c.percentile == 0.25f; })
                                    << 1;
        // Three setters give three emissions: each settings change emits on its own, with no
        // batching. The two rows below likewise count one emission per call.
        QTest::newRow("pixel filter") << Board::NONE << nothing
                                      << op([](TembraEvk &e) {
                                             e.setPixelFilterEnabled(true);
                                             e.setPixelFilterKernel(5);
                                             e.setPixelFilterType(PixelFilterType::PIXEL_FILTER_MEAN);
                                         })
                                      << FrameList{}
                                      << check([](const ThermogramProcessorConfig &c) {
                                             return c.pixelFilter.enabled && c.pixelFilter.kernelSize == 5
                                                    && c.pixelFilter.type == PixelFilterType::PIXEL_FILTER_MEAN;
                                         })
                                      << 3;
        QTest::newRow("modes") << Board::NONE << nothing
                               << op([](TembraEvk &e) {
                                      e.setDeadPixelMode(true);
                                      e.setTestMode(true);
                                      e.setRemoveExtremeMinMax(true);
                                      e.setSseEnabled(true);
                                      e.setWithWindow(true);
                                  })
                               << FrameList{}
                               << check([](const ThermogramProcessorConfig &c) {
                                      return c.deadPixelMode && c.testMode && c.removeExtremeMinMax && c.sseEnable
                                             && c.withWindow;
                                  })
                               << 5;
        QTest::newRow("history and temporal") << Board::NONE << nothing
                                              << op([](TembraEvk &e) {
                                                     e.setHistoryAverageEnabled(true);
                                                     e.setHistoryAverageLength(9);
                                                     e.setHistoryAverageMode(HistoryAverageMode::HISTORY_AVERAGE_STANDARD);
                                                     e.setTemporalFilterDepth(12.0f);
                                                     e.setTemporalFilterParam2(0.1f);
                                                     e.setTemporalFilterParam3(0.2f);
                                                 })
                                              << FrameList{}
                                              << check([](const ThermogramProcessorConfig &c) {
                                                     return c.historyAverageEnabled && c.historyAverageLength == 9
                                                            && c.historyAverageMode
                                                                   == HistoryAverageMode::HISTORY_AVERAGE_STANDARD
                                                            && c.temporalFilterDepth == 12.0f
                                                            && c.temporalFilterParam2 == 0.1f
                                                            && c.temporalFilterParam3 == 0.2f;
                                                 })
                                              << 6;
        // Setting the life-detection config emits once, and the whole structure reaches the
        // settings.
        QTest::newRow("life detection") << Board::NONE << nothing
                                        << op([](TembraEvk &e) {
                                               LifeDetectionConfig l;
                                               l.isEnabled = true;
                                               l.minTemp = 30.0;
                                               e.setLifeDetectionConfig(l);
                                           })
                                        << FrameList{}
                                        << check([](const ThermogramProcessorConfig &c) {
                                               return c.lifeDetection.isEnabled && c.lifeDetection.minTemp == 30.0;
                                           })
                                        << 1;
        // The second argument of receiveWindowMulti becomes the settings' multiplier, here 4.
        QTest::newRow("window multiplier") << Board::NONE << nothing
                                           << op([](TembraEvk &e) { e.receiveWindowMulti(1, 4); }) << FrameList{}
                                           << check([](const ThermogramProcessorConfig &c) { return c.windowMultiplier == 4; })
                                           << 1;
        // A multiplier of zero or below is replaced by 1, and the settings are still emitted once.
        QTest::newRow("window multiplier 0 kept at 1")
            << Board::NONE << nothing << op([](TembraEvk &e) { e.receiveWindowMulti(5, 0); }) << FrameList{}
            << check([](const ThermogramProcessorConfig &c) { return c.windowMultiplier == 1; }) << 1;
        QTest::newRow("window multiplier -3 kept at 1")
            << Board::NONE << nothing << op([](TembraEvk &e) { e.receiveWindowMulti(5, -3); }) << FrameList{}
            << check([](const ThermogramProcessorConfig &c) { return c.windowMultiplier == 1; }) << 1;
    }

    // Operation, arguments and board -> frames queued in order, settings changed, settings emissions.
    void operations()
    {
        // The preparation runs before the spy exists, so its emissions are not counted. For
        // Board::NONE the operation runs unattached, and the peer attaches only afterwards, so
        // that drain can collect what was queued meanwhile.
        QFETCH(Board, board);
        QFETCH(Operation, prepare);
        QFETCH(Operation, operation);
        QFETCH(FrameList, frames);
        QFETCH(ConfigCheck, check);
        QFETCH(int, emissions);

        // The 5 is the window multiplier the settings start with; the getters test reads it back.
        TembraEvk evk(5);
        LoopbackPeer peer;
        if (board != Board::NONE)
            QVERIFY(peer.attach(evk, board));
        prepare(evk);
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        operation(evk);
        if (board == Board::NONE)
            QVERIFY(peer.attach(evk, Board::ORDINARY)); // what was queued leaves once connected
        // drain returns the frames in the order they leave, so comparing whole lists checks both
        // content and order, and that nothing extra was queued.
        QCOMPARE(drain(evk), frames);
        // The predicate is checked against the current settings and, when something was emitted,
        // against the last emitted copy. The processor is thus sent what the getter reports.
        QVERIFY(check(evk.getThermogramProcessorConfig()));
        QCOMPARE(configs.count(), emissions);
        if (emissions > 0)
            QVERIFY(check(configs.last().at(0).value<ThermogramProcessorConfig>()));
        evk.disconnectDevice();
    }

    // The board-dependent operations say why they do nothing without a transport.
    void boardOperationsWithoutTransportLog()
    {
        // Each of the eight board-dependent calls logs the same refusal once without a transport,
        // which gives the count of eight.
        TembraEvk evk;
        tembratest::LogCapture log;
        evk.requestAutoGain();
        evk.setGain(1);
        evk.setFilterRegisterD0(true);
        evk.setFilterRegister20(true);
        evk.setFilterRegister25Low(true);
        evk.setFilterRegister25High(true);
        evk.updateModuleVariant();
        evk.applyIniDefaultsToDevice();
        QCOMPARE(log.count(QStringLiteral("No device attached, nothing done")), 8);
    }

    void queueLogLines_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("line");
        // Each row names one log line the operation must produce. Most quote the exact frame it
        // queued, so the line also checks the conversion: 97 appears as CA61.
        QTest::newRow("emissivity") << Operation([](TembraEvk &e) { e.setEmissivity(97); })
                                    << QStringLiteral("emissivity_changed_request:  \"#000CWREGCA61XXXX\"");
        // The two hex digits computed for the sensitivity are logged on their own line, quoted.
        QTest::newRow("sensitivity digits") << Operation([](TembraEvk &e) { e.setSensitivity(0.95); })
                                            << QStringLiteral("\"5F\"");
        QTest::newRow("sensitivity") << Operation([](TembraEvk &e) { e.setSensitivity(0.95); })
                                     << QStringLiteral("sensitivity_changed_request:  \"#000CWREGC25FXXXX\"");
        QTest::newRow("offset") << Operation([](TembraEvk &e) { e.setTempOffset(1.5); })
                                << QStringLiteral("tempOffset_changed_request:  \"#000CWREGCB0FXXXX\"");
        QTest::newRow("otf") << Operation([](TembraEvk &e) { e.setOtf(1); })
                             << QStringLiteral("otf_changed_request:  \"#000CWREGCD01XXXX\"");
        // The divider frame is logged with its final four characters already computed, under its
        // own tag rather than a "changed_request" label.
        QTest::newRow("divider") << Operation([](TembraEvk &e) { e.setFpsDivider(3); })
                                 << QStringLiteral("[TembraEvk::setFpsDivider] out is \"#000CWREGB40302E1\"");
        QTest::newRow("identity") << Operation([](TembraEvk &e) { e.getDefaultRRSE(); })
                                  << QStringLiteral("TembraEvk::getDefaultRRSE(): is called");
        QTest::newRow("gain") << Operation([](TembraEvk &e) { e.setGain(1); })
                              << QStringLiteral("gain_changed_request:  \"#000CWREGB903XXXX\"");
        QTest::newRow("auto gain") << Operation([](TembraEvk &e) { e.requestAutoGain(); })
                                   << QStringLiteral("auto_gain_request:  \"#000CWREGB901XXXX\"");
    }

    void queueLogLines()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, line);
        TembraEvk evk;
        LoopbackPeer peer; // the gain operations need a transport
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        tembratest::LogCapture log;
        operation(evk);
        // On failure the message lists every captured line, showing what was logged instead.
        QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join('\n')));
    }

    // The range follows the unit; life-detection bounds stay in degrees Celsius.
    void temperatureUnitConvertsTheRange()
    {
        // Only the scale range converts with the unit: 21 to 36 °C becomes 69.8 to 96.8 °F (21 ×
        // 1.8 + 32 and 36 × 1.8 + 32). The life-detection bounds keep their Celsius values.
        TembraEvk evk;
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        const LifeDetectionConfig life = evk.getLifeDetectionConfig();
        evk.setTemperatureUnit(TemperatureUnit::DEGREE_F);
        QCOMPARE(configs.count(), 1);
        QCOMPARE(evk.getTemperatureUnit(), TemperatureUnit::DEGREE_F);
        QVERIFY(std::abs(evk.getScaleRange().first - 69.8) < 1e-9);
        QVERIFY(std::abs(evk.getScaleRange().second - 96.8) < 1e-9);
        QCOMPARE(evk.getLifeDetectionConfig().minTemp, life.minTemp);
        QCOMPARE(evk.getLifeDetectionConfig().maxTemp, life.maxTemp);
        // Each unit change emits once, three in all. Going through deci-kelvin and back to Celsius
        // returns the range to 21 and 36 within 1e-9.
        evk.setTemperatureUnit(TemperatureUnit::DECI_KELVIN);
        evk.setTemperatureUnit(TemperatureUnit::DEGREE_C);
        QVERIFY(std::abs(evk.getScaleRange().first - 21.0) < 1e-9);
        QVERIFY(std::abs(evk.getScaleRange().second - 36.0) < 1e-9);
        QCOMPARE(configs.count(), 3);
        QCOMPARE(configs.last().at(0).value<ThermogramProcessorConfig>().temperatureUnit, TemperatureUnit::DEGREE_C);
    }

    void iniDefaults_data()
    {
        QTest::addColumn<bool>("defaultSettings");
        QTest::newRow("own values") << false;
        QTest::newRow("default settings") << true;
    }

    void iniDefaults()
    {
        QFETCH(bool, defaultSettings);
        // With default_settings false, the ini's own values are kept, and emissivity turns from a
        // fraction into a percentage (0.95 becomes about 95, compared with a tolerance for float
        // error). With it true, every field is replaced by fixed defaults, including the recording
        // fields and hasInitFile, whatever the ini said.
        IniParameters ini;
        ini.default_settings = defaultSettings;
        ini.gain = 0.5f;
        ini.emissivity = 0.95f;
        ini.sensitivity = 1.05f;
        ini.temp_offset = -1.2f;
        ini.otf = 0.04f;
        ini.filter_level = QStringLiteral("High");
        ini.colormap = QStringLiteral("bone");
        ini.record_add_header = true;
        ini.recording_autostop_by_sec = 60;
        ini.recording_autostop_by_frames = 500;

        TembraEvk evk;
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        evk.setIniDefaults(ini);
        // Storing the defaults emits the settings once, and the defaults travel inside that
        // emission.
        QCOMPARE(configs.count(), 1);
        const IniDefaults d = configs.last().at(0).value<ThermogramProcessorConfig>().iniDefaults;
        QCOMPARE(d.defaultSettings, defaultSettings);
        if (defaultSettings) {
            QCOMPARE(d.gain, 1.0f);
            QCOMPARE(d.emissivity, 97.0f);
            QCOMPARE(d.sensitivity, 1.0f);
            QCOMPARE(d.tempOffset, 3.3f);
            QCOMPARE(d.otf, 0.0f);
            QCOMPARE(d.filterLevel, QStringLiteral("low"));
            QCOMPARE(d.colormap, QStringLiteral("rainbow"));
            QVERIFY(!d.hasInitFile);
            QVERIFY(!d.recordAddHeader);
            QCOMPARE(d.recordingAutostopBySec, 0);
            QCOMPARE(d.recordingAutostopByFrames, 0);
        } else {
            QCOMPARE(d.gain, 0.5f);
            QVERIFY(std::abs(d.emissivity - 95.0f) < 1e-4f);
            QCOMPARE(d.sensitivity, 1.05f);
            QCOMPARE(d.tempOffset, -1.2f);
            QCOMPARE(d.otf, 0.04f);
            QCOMPARE(d.filterLevel, QStringLiteral("High"));
            QCOMPARE(d.colormap, QStringLiteral("bone"));
            QVERIFY(d.hasInitFile);
            QVERIFY(d.recordAddHeader);
            QCOMPARE(d.recordingAutostopBySec, 60);
            QCOMPARE(d.recordingAutostopByFrames, 500);
        }
    }

    // The ini defaults reach the transport, the numbers only with the ini's own values; the
    // module variant follows the kit's identity.
    void iniDefaultsToDevice()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        // The socket is made and connected directly rather than through peer.attach, so the test
        // can watch its tembraIniReady signal and read its snapshot.
        TembraEvkSocket *socket = loopbackSocket(peer.port());
        QVERIFY(evk.connectDevice(socket));
        QSignalSpy ready(socket, &TembraDevice::tembraIniReady);
        IniParameters ini;
        ini.default_settings = false;
        ini.gain = 0.25f;
        ini.emissivity = 0.95f;
        ini.sensitivity = 0.9f;
        ini.colormap = QStringLiteral("ocean");
        ini.filter_level = QStringLiteral("none");
        ini.recording_autostop_by_sec = 7;
        evk.setIniDefaults(ini);
        // The transport reports readiness with true once it holds the defaults. Values are
        // converted on the way: gain 0.25 arrives as 2, emissivity 0.95 as 95 and sensitivity 0.9
        // as 90. Names arrive upper-cased ("OCEAN") or capitalised ("None").
        evk.applyIniDefaultsToDevice();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
        QCOMPARE(ready.at(0).at(0).toBool(), true);
        const TembraDeviceInfo info = socket->snapshot();
        QCOMPARE(info.mDefaultGain, 2);
        QCOMPARE(info.mDefaultEmissivity, 95);
        QCOMPARE(info.mDefaultSensitivity, 90);
        QCOMPARE(info.mColormap, QStringLiteral("OCEAN"));
        QCOMPARE(info.mFilterLevel, QStringLiteral("None"));
        QCOMPARE(info.mRecordingAutostopBySec, 7);

        // The module variant is taken from the kit's identity only when asked, and not sent on.
        QVERIFY(invokeAndWait(socket, [socket] {
            // Runs on the socket's thread and waits for it to finish, as if the kit had answered
            // the identity request with these fields.
            socket->readingTembraInfoRRSE("28", "010203040506", "2105", "00", "61", "64", "F6", "06", "00");
        }));
        // The socket takes module variant 7 from that identity, but the controller's settings keep
        // 9 until updateModuleVariant copies it across. That copy changes the settings without
        // emitting them.
        QCOMPARE(socket->snapshot().mModuleVariant, 7);
        QCOMPARE(evk.getThermogramProcessorConfig().moduleVariant, 9);
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        evk.updateModuleVariant();
        QCOMPARE(evk.getThermogramProcessorConfig().moduleVariant, 7);
        QCOMPARE(configs.count(), 0);
        evk.disconnectDevice();
    }

    void heatupAndSseParameters()
    {
        IniParameters ini;
        ini.pw_heatup_compensation = true;
        ini.pw_heatup_compensation_algo = 2;
        ini.pw_heatup_compensation_a0 = 0.7f;
        ini.pw_heatup_compensation_a1 = -0.2f;
        ini.sse_enable = true;
        ini.with_window = false;
        ini.ambient_correction = true;
        ini.dnlce_enable = true;
        ini.otf = 0.3f;
        ini.temp_offset = 1.1f;
        ini.test_mode_contour_threshold = 150;
        ini.correctionParameters[4][6] = 9.5f;

        TembraEvk evk;
        QList<QString> order;
        // Records the SSE announcement and the settings emissions in a single list, so their
        // relative order can be compared.
        connect(&evk, &TembraEvk::getSseIni, this, [&order](bool sse, bool window) {
            order << QStringLiteral("sse %1 %2").arg(sse).arg(window);
        });
        connect(&evk, &TembraEvk::_newThermogramProcessorConfigReady, this,
                [&order](const ThermogramProcessorConfig &) { order << QStringLiteral("config"); });
        evk.setHeatupCompensation(ini);
        evk.setSseParameters(ini);
        // setHeatupCompensation emits once. setSseParameters announces the SSE and window flags
        // first, printed as 1 and 0, and then emits the settings.
        QCOMPARE(order, (QList<QString>{"config", "sse 1 0", "config"}));
        const ThermogramProcessorConfig c = evk.getThermogramProcessorConfig();
        QVERIFY(c.heatupCompensationEnabled);
        QCOMPARE(c.heatupCompensationAlgo, 2);
        QCOMPARE(c.heatupCompensationA0, 0.7f);
        QCOMPARE(c.heatupCompensationA1, -0.2f);
        QVERIFY(c.sseEnable && !c.withWindow && c.ambientCorrection && c.dnlceEnable);
        QCOMPARE(c.otf, 0.3f);
        QCOMPARE(c.tempOffset, 1.1f);
        QCOMPARE(c.testModeContourThreshold, 150);
        // The ini's correctionParameters reach ifovParameters cell for cell. A cell the test
        // leaves alone reads 0.5625.
        QCOMPARE(c.ifovParameters[4][6], 9.5f);
        QCOMPARE(c.ifovParameters[0][0], 0.5625f);
    }

    // Names match only exactly: upper case, no trailing blank, no prefix, no embedded NUL, not
    // empty. On no match the call returns false and the palette stays at HEATED_IRON, the one it
    // had before the call.
    void paletteByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<ColorPalette>("palette");
        QTest::newRow("exact") << QStringLiteral("INFERNO") << true << ColorPalette::INFERNO;
        QTest::newRow("last") << QStringLiteral("SUMMER") << true << ColorPalette::SUMMER;
        QTest::newRow("lower case") << QStringLiteral("inferno") << false << ColorPalette::HEATED_IRON;
        QTest::newRow("trailing blank") << QStringLiteral("INFERNO ") << false << ColorPalette::HEATED_IRON;
        QTest::newRow("prefix") << QStringLiteral("INFERN") << false << ColorPalette::HEATED_IRON;
        QTest::newRow("embedded NUL") << QStringLiteral("BONE") + QChar(0) + QStringLiteral("X") << false
                                      << ColorPalette::HEATED_IRON;
        QTest::newRow("empty") << QString() << false << ColorPalette::HEATED_IRON;
    }

    void paletteByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(ColorPalette, palette);
        TembraEvk evk;
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        tembratest::LogCapture log;
        // The input is logged whether or not it matches; only a match emits the settings.
        QCOMPARE(evk.setColorPalette(name), found);
        QCOMPARE(evk.getColorPalette(), palette);
        QCOMPARE(configs.count(), found ? 1 : 0);
        QVERIFY(log.contains(QStringLiteral("paletteNum input String = ")));
    }

    void paletteByValue_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("found");
        QTest::addColumn<ColorPalette>("palette");
        // Values 0 to 11 index the twelve palettes in order, INFERNO first, RAINBOW at 10 and
        // SUMMER at 11. Values from 12 up are refused and leave HEATED_IRON.
        QTest::newRow("0") << 0u << true << ColorPalette::INFERNO;
        QTest::newRow("10") << 10u << true << ColorPalette::RAINBOW;
        QTest::newRow("11") << 11u << true << ColorPalette::SUMMER;
        QTest::newRow("12") << 12u << false << ColorPalette::HEATED_IRON;
        QTest::newRow("255") << 255u << false << ColorPalette::HEATED_IRON;
    }

    void paletteByValue()
    {
        QFETCH(uint, value);
        QFETCH(bool, found);
        QFETCH(ColorPalette, palette);
        TembraEvk evk;
        tembratest::LogCapture log;
        QCOMPARE(evk.setColorPaletteType(value), found);
        QCOMPARE(evk.getColorPalette(), palette);
        if (found) {
            QVERIFY(log.lines().contains(QStringLiteral("Palette name =  \"%1\"")
                                             .arg(QLatin1String(ColorPaletteNames::nameOf(palette)))));
            // The lookup logs one "type._value = " line per entry it tries, stopping at the match.
            // Value 10 leaves 11 lines, and a refused value tries all 12.
            QCOMPARE(log.count(QStringLiteral("type._value = ")), int(value) + 1);
            QVERIFY(log.lines().contains(QStringLiteral("Input =  %1  |  type._value =  %1").arg(value)));
        } else {
            QVERIFY(log.lines().contains(QStringLiteral("Cannot setColorPaletteType( %1 )").arg(value)));
            QCOMPARE(log.count(QStringLiteral("type._value = ")), 12);
        }
    }

    void getters()
    {
        // A fresh controller: twelve palette names, the constructor's multiplier, the 21 to 36
        // range, autoscale on, dead-pixel, test and reduce-NETD modes off, life detection off,
        // Celsius.
        TembraEvk evk(5);
        QCOMPARE(evk.getColorPaletteNames().size(), 12);
        QCOMPARE(evk.getColorPaletteNames().first(), QStringLiteral("INFERNO"));
        QCOMPARE(evk.getColorPaletteNames().last(), QStringLiteral("SUMMER"));
        QCOMPARE(evk.getThermogramProcessorConfig().windowMultiplier, 5u);
        QCOMPARE(evk.getScaleRange(), qMakePair(21.0, 36.0));
        QVERIFY(evk.getIsAutoscale());
        QVERIFY(!evk.getIsDeadPixelMode() && !evk.getIsTestMode() && !evk.getIsReduceNetd());
        QVERIFY(!evk.getIsLifeDetectionEnabled());
        QCOMPARE(evk.getTemperatureUnit(), TemperatureUnit::DEGREE_C);
    }

    void frameRate_data()
    {
        QTest::addColumn<QList<qint64>>("stamps");
        QTest::addColumn<QList<double>>("rates");
        // Stamps are in milliseconds and rates in results per second. A single result gives no
        // rate, and 1000 and 1250 give one interval over 0.25 s, which is 4.0.
        QTest::newRow("one result") << QList<qint64>{1000} << QList<double>{};
        QTest::newRow("two results") << QList<qint64>{1000, 1250} << QList<double>{4.0};
        QTest::newRow("eight 100 ms apart")
            << QList<qint64>{0, 100, 200, 300, 400, 500, 600, 700}
            << QList<double>{10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0};
        // The window holds the last eight stamps. At 1600 it spans 0 to 1600, 7 intervals over 1.6
        // s. At 1700 the stamp 0 has left, so it spans 1000 to 1700, and 7 over 0.7 s gives 10.
        QTest::newRow("window of eight")
            << QList<qint64>{0, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}
            << QList<double>{1.0, 2.0 / 1.1, 3.0 / 1.2, 4.0 / 1.3, 5.0 / 1.4, 6.0 / 1.5, 7.0 / 1.6, 10.0};
        // 500 and 500 span zero and emit nothing rather than an infinite rate. Adding 600 gives 2
        // intervals over 0.1 s, which is 20.
        QTest::newRow("zero span") << QList<qint64>{500, 500, 600} << QList<double>{20.0};
    }

    // (N - 1) / span over the last eight stamps; a zero span emits nothing.
    void frameRate()
    {
        QFETCH(QList<qint64>, stamps);
        QFETCH(QList<double>, rates);
        ManualClock clock;
        // Every stamp the controller records comes from clock.now at the moment of delivery.
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        // Rates are only produced in continuous capture, so capture is started before any
        // delivery.
        evk.toggleGettingContinuous();
        QSignalSpy fps(&evk, &TembraEvk::guiFpsReady);
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        for (const qint64 stamp : stamps) {
            clock.now = stamp;
            deliver(evk, ThermogramProcessorResult());
        }
        // Every result is forwarded, whether or not it produced a rate.
        QCOMPARE(results.count(), stamps.size());
        QCOMPARE(fps.count(), rates.size());
        for (int i = 0; i < rates.size(); ++i)
            QVERIFY2(std::abs(fps.at(i).at(0).toDouble() - rates.at(i)) < 1e-9,
                     qPrintable(QString::number(fps.at(i).at(0).toDouble())));
        evk.disconnectDevice();
    }

    // The stamps restart with continuous capture, so a pause is never part of the rate.
    void frameRateRestartsWithCapture()
    {
        ManualClock clock;
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy fps(&evk, &TembraEvk::guiFpsReady);
        evk.toggleGettingContinuous();
        // Four results 100 ms apart give three rates.
        for (clock.now = 0; clock.now <= 300; clock.now += 100)
            deliver(evk, ThermogramProcessorResult());
        evk.toggleGettingContinuous();
        clock.now = 5000;
        deliver(evk, ThermogramProcessorResult()); // idle: passed on, no rate
        QCOMPARE(fps.count(), 3);
        // Restarting capture clears the stamps. The result at 60000 counts as the first again,
        // with no rate, so neither 300 nor 5000 enters the span. 60200 then gives one interval
        // over 0.2 s, which is 5.0.
        evk.toggleGettingContinuous();
        clock.now = 60000;
        deliver(evk, ThermogramProcessorResult());
        QCOMPARE(fps.count(), 3);
        clock.now = 60200;
        deliver(evk, ThermogramProcessorResult());
        QCOMPARE(fps.count(), 4);
        QCOMPARE(fps.last().at(0).toDouble(), 5.0);
        evk.disconnectDevice();
    }

    // In continuous capture the manual range follows the automatic one without a settings emission.
    void automaticRangeIsCopiedBack()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        ThermogramProcessorResult r;
        r.autoscale = true;
        r.scaleMin = 18.5;
        r.scaleMax = 44.25;
        // The stored range is the 21 to 36 default until a copy happens.
        deliver(evk, r); // idle: not copied
        QCOMPARE(evk.getScaleRange(), qMakePair(21.0, 36.0));
        evk.toggleGettingContinuous();
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        deliver(evk, r);
        QCOMPARE(evk.getScaleRange(), qMakePair(18.5, 44.25));
        r.autoscale = false;
        r.scaleMin = 1.0;
        // A result that was not autoscaled leaves the copied range in place, whatever its own
        // minimum.
        deliver(evk, r);
        QCOMPARE(evk.getScaleRange(), qMakePair(18.5, 44.25));
        QCOMPARE(configs.count(), 0);
        evk.setTestMode(true); // the next emission carries the copied range
        QCOMPARE(configs.last().at(0).value<ThermogramProcessorConfig>().scaleMin, 18.5);
        evk.disconnectDevice();
    }

    void singleCaptureEndsWithFirstResult()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        QSignalSpy fps(&evk, &TembraEvk::guiFpsReady);
        evk.getSingle();
        // The state changes at once on the call, before any result arrives.
        QCOMPARE(evk.getState(), GETTING_SINGLE);
        deliver(evk, ThermogramProcessorResult());
        QCOMPARE(evk.getState(), CONNECTED_IDLE);
        deliver(evk, ThermogramProcessorResult()); // late second result: passed on only
        QCOMPARE(results.count(), 2);
        // Two state changes, GETTING_SINGLE and back to CONNECTED_IDLE; single capture produces no
        // rate.
        QCOMPARE(states.count(), 2);
        QCOMPARE(fps.count(), 0);
        evk.disconnectDevice();
    }

    // A single capture whose frame never comes returns to idle three seconds after its command left.
    void singleCaptureTimesOut()
    {
        TembraEvk evk;
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        tembratest::LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 sentAt = -1;
        // Notes when the single-capture frame is handed to the transport, so the timeout is
        // measured from its departure, not from the call. The 2900 ms bound leaves 100 ms below
        // three seconds for timer granularity.
        connect(&evk, &TembraEvk::_writeRequestReady, this, [&](const QByteArray &frame) {
            if (frame == "#000CWREGB10102DC")
                sentAt = elapsed.elapsed();
        });
        evk.getSingle();
        QTRY_COMPARE_WITH_TIMEOUT(evk.getState(), CONNECTED_IDLE, 30000);
        QVERIFY(sentAt >= 0);
        QVERIFY2(elapsed.elapsed() - sentAt >= 2900, qPrintable(QString::number(elapsed.elapsed() - sentAt)));
        QVERIFY(log.contains(QStringLiteral("[TembraEvk::getSingle] No frame within")));
        evk.disconnectDevice();
    }

    // A receiver of the result that disconnects the kit ends the handling of that result: no
    // target frames are queued for whatever kit comes next.
    void disconnectionByAResultReceiver()
    {
        ManualClock clock;
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        // Denoiser off, reduce-NETD on and a single capture running: in this state the centroid
        // below would queue a target triple if its handling went on.
        evk.setDnnDenoiseEnabled(false);
        evk.setReduceNetd(true);
        drain(evk);
        evk.getSingle();
        drain(evk);
        // The receiver disconnects from inside the emission, while the controller is still
        // handling that result.
        connect(&evk, &TembraEvk::newResultReady, this, [&evk] { evk.disconnectDevice(); });
        QSignalSpy states(&evk, &TembraEvk::_stateUpdated);
        clock.now = 1000;
        deliver(evk, resultWithCentroid(20.0, 15.0));
        QCOMPARE(evk.getState(), DISCONNECTED);
        // The only state change is DISCONNECTED. The single capture's return to idle is not
        // emitted after the disconnection.
        QCOMPARE(states.count(), 1);
        QVERIFY(drain(evk).isEmpty());
    }

    void resultsAfterDisconnectionAreDropped()
    {
        TembraEvk evk;
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        // Never connected: the result is dropped, not forwarded.
        deliver(evk, ThermogramProcessorResult());
        QCOMPARE(results.count(), 0);
    }

    // At most every 500 ms by the clock, only with a non-zero centroid; the interval restarts
    // whenever the condition holds, whatever the mode.
    void targetWriteBack()
    {
        ManualClock clock;
        // The time at construction starts the first write-back interval.
        clock.now = 10000;
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        QSignalSpy sent(&evk, &TembraEvk::_writeRequestReady);

        clock.now = 10499;
        deliver(evk, resultWithCentroid(20.7, 15.2)); // too early after construction
        clock.now = 10500;
        deliver(evk, resultWithCentroid(20.7, 15.2)); // interval restarts, but reduce-NETD is off
        QVERIFY(drain(evk).isEmpty());

        evk.setDnnDenoiseEnabled(false);
        evk.setReduceNetd(true);
        drain(evk);
        // 10900 is only 400 ms after the restart at 10500, so this result is too early even with
        // reduce-NETD on.
        clock.now = 10900;
        deliver(evk, resultWithCentroid(20.7, 15.2));
        QVERIFY(drain(evk).isEmpty());
        clock.now = 11000;
        // A zero, NaN or infinite centroid is no target and does not restart the interval. The
        // good centroid right after, at 11000 and 500 ms past 10500, goes out.
        deliver(evk, resultWithCentroid(0.0, 0.0)); // no target
        deliver(evk, resultWithCentroid(std::nan(""), 4.0));
        deliver(evk, resultWithCentroid(3.0, INFINITY));
        QVERIFY(drain(evk).isEmpty());
        deliver(evk, resultWithCentroid(20.7, 15.2));
        // Coordinates are truncated: 20.7 becomes 0x14 (20) and 15.2 becomes 0x0F (15).
        QCOMPARE(drain(evk), (FrameList{"#000CWREGD614XXXX", "#000CWREGD70FXXXX", "#000CWREGD403XXXX"}));
        // 11499 is one millisecond short of 500 after 11000.
        clock.now = 11499;
        deliver(evk, resultWithCentroid(33.0, 1.0));
        QVERIFY(drain(evk).isEmpty());
        clock.now = 11500;
        deliver(evk, resultWithCentroid(0.0, 9.9)); // one coordinate non-zero is enough
        // 0.0 becomes 0x00 and 9.9 becomes 0x09.
        QCOMPARE(drain(evk), (FrameList{"#000CWREGD600XXXX", "#000CWREGD709XXXX", "#000CWREGD403XXXX"}));
        evk.disconnectDevice();
    }

    // A position still waiting in the queue is replaced, so the queue stays bounded.
    void targetWriteBackReplacesWaitingPosition()
    {
        ManualClock clock;
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        evk.setDnnDenoiseEnabled(false);
        evk.setReduceNetd(true);
        drain(evk);
        QSignalSpy sent(&evk, &TembraEvk::_writeRequestReady);
        // A frame queued ahead of the positions keeps its place at the front.
        evk.enqueueCommand("#000CWREGCA61XXXX");
        // Twenty eligible positions 500 ms apart. Only the last, i = 20, which gives 30 and 50
        // (0x1E and 0x32), is still waiting at the end.
        for (int i = 1; i <= 20; ++i) {
            clock.now = i * 500;
            deliver(evk, resultWithCentroid(10 + i, 30 + i));
        }
        // Nothing went out (no ticks): one position waits, the latest.
        QCOMPARE(drain(evk), (FrameList{"#000CWREGCA61XXXX", "#000CWREGD61EXXXX", "#000CWREGD732XXXX",
                                        "#000CWREGD403XXXX"}));

        // A triple partly sent is finished, and the new position follows it whole.
        clock.now = 20000;
        // Queues position (1,2). The tick sends only its first frame, D601, before the data-packet
        // notification arrives.
        deliver(evk, resultWithCentroid(1, 2));
        tick(evk);
        evk.receiveDataPacketReady();
        clock.now = 20500;
        // (3,4) waits behind the rest of the half-sent triple, and (5,6) replaces it half a second
        // later.
        deliver(evk, resultWithCentroid(3, 4));
        clock.now = 21000;
        deliver(evk, resultWithCentroid(5, 6));
        // The spy's first four entries are the frames drained above; since then only D601 has gone
        // out.
        QCOMPARE(framesOf(sent).mid(4), (FrameList{"#000CWREGD601XXXX"}));
        QCOMPARE(drain(evk), (FrameList{"#000CWREGD702XXXX", "#000CWREGD403XXXX", "#000CWREGD605XXXX",
                                        "#000CWREGD706XXXX", "#000CWREGD403XXXX"}));
        evk.disconnectDevice();
    }

    // A frame queued after a waiting position must still reach the kit before the next position.
    void targetWriteBackKeepsTheOrderOfLaterFrames()
    {
        ManualClock clock;
        TembraEvk evk(5, clock.source());
        LoopbackPeer peer;
        QVERIFY(peer.attach(evk, Board::ORDINARY));
        evk.setDnnDenoiseEnabled(false);
        evk.setReduceNetd(true);
        drain(evk);
        clock.now = 1000;
        deliver(evk, resultWithCentroid(1, 2));
        evk.setReduceNetd(true); // D5 and the panel's own position, queued behind the waiting one
        clock.now = 2000;
        // The new position may not go where the waiting one stood, ahead of D5. The outcome is D5
        // followed by only the newest position's triple.
        deliver(evk, resultWithCentroid(5, 6));
        QCOMPARE(drain(evk), (FrameList{"#000CWREGD520XXXX", "#000CWREGD605XXXX", "#000CWREGD706XXXX",
                                        "#000CWREGD403XXXX"}));

        // Behind a frame of its own, a position followed by nothing else is replaced where it stands.
        evk.enqueueCommand("#000CWREGCA61XXXX");
        clock.now = 3000;
        // (7,8) waits behind CA61.
        deliver(evk, resultWithCentroid(7, 8));
        // CB21 is queued behind the waiting position, so the next position has to follow it.
        evk.enqueueCommand("#000CWREGCB21XXXX");
        clock.now = 4000;
        // (9,10) therefore goes behind CB21. At 5000, (11,12) replaces it where it stands, since
        // nothing follows it, and is sent as 0x0B and 0x0C.
        deliver(evk, resultWithCentroid(9, 10));
        clock.now = 5000;
        deliver(evk, resultWithCentroid(11, 12));
        QCOMPARE(drain(evk), (FrameList{"#000CWREGCA61XXXX", "#000CWREGCB21XXXX", "#000CWREGD60BXXXX",
                                        "#000CWREGD70CXXXX", "#000CWREGD403XXXX"}));
        evk.disconnectDevice();
    }

    void smartDevice_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("targetTemp");  // -1: not emitted
        QTest::addColumn<int>("deviceCtl");   // -1: not emitted
        QTest::addColumn<int>("emissions");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<ConfigCheck>("check");
        // cmd 0 passes the value on as the target temperature. cmd 1 passes 0 and 2 on and refuses
        // 3 with a log line. cmd 2 picks a palette by index, 7 being BONE, with one emission. cmd
        // 3 and cmd 4 set one end of the range and leave the other at 21 or 36. Unknown commands
        // are only logged.
        QTest::newRow("target temperature") << 0 << 37 << 37 << -1 << 0 << QString() << kAnyConfig;
        QTest::newRow("device off") << 1 << 0 << -1 << 0 << 0 << QString() << kAnyConfig;
        QTest::newRow("device 2") << 1 << 2 << -1 << 2 << 0 << QString() << kAnyConfig;
        QTest::newRow("device 3") << 1 << 3 << -1 << -1 << 0
                                  << QStringLiteral("Remote control device On/Off error, value =  3") << kAnyConfig;
        QTest::newRow("palette") << 2 << 7 << -1 << -1 << 1 << QStringLiteral("Remote control color palette")
                                 << ConfigCheck([](const ThermogramProcessorConfig &c) {
                                        return c.colorPalette == ColorPalette::BONE;
                                    });
        QTest::newRow("palette out of range") << 2 << 40 << -1 << -1 << 0
                                              << QStringLiteral("Cannot setColorPaletteType( 40 )") << kAnyConfig;
        QTest::newRow("scale min") << 3 << 20 << -1 << -1 << 1 << QString()
                                   << ConfigCheck([](const ThermogramProcessorConfig &c) {
                                          return c.scaleMin == 20.0 && c.scaleMax == 36.0;
                                      });
        QTest::newRow("scale max") << 4 << 90 << -1 << -1 << 1 << QString()
                                   << ConfigCheck([](const ThermogramProcessorConfig &c) {
                                          return c.scaleMax == 90.0 && c.scaleMin == 21.0;
                                      });
        QTest::newRow("invalid") << 9 << 1 << -1 << -1 << 0 << QStringLiteral("Invalid command") << kAnyConfig;
        QTest::newRow("invalid 255") << 255 << 255 << -1 << -1 << 0 << QStringLiteral("Invalid command") << kAnyConfig;
    }

    void smartDevice()
    {
        QFETCH(int, cmd);
        QFETCH(int, value);
        QFETCH(int, targetTemp);
        QFETCH(int, deviceCtl);
        QFETCH(int, emissions);
        QFETCH(QString, logLine);
        QFETCH(ConfigCheck, check);
        TembraEvk evk;
        QSignalSpy temps(&evk, &TembraEvk::getTargetTempChanged);
        QSignalSpy ctls(&evk, &TembraEvk::getDeviceCtl);
        QSignalSpy configs(&evk, &TembraEvk::_newThermogramProcessorConfigReady);
        tembratest::LogCapture log;
        // Runs the smart-device slot synchronously, so every signal and log line is in place on
        // return.
        sendSmartDevice(evk, cmd, value);
        QCOMPARE(temps.count(), targetTemp < 0 ? 0 : 1);
        if (targetTemp >= 0)
            QCOMPARE(temps.at(0).at(0).toInt(), targetTemp);
        QCOMPARE(ctls.count(), deviceCtl < 0 ? 0 : 1);
        if (deviceCtl >= 0)
            QCOMPARE(ctls.at(0).at(0).toInt(), deviceCtl);
        QCOMPARE(configs.count(), emissions);
        QVERIFY(check(evk.getThermogramProcessorConfig()));
        // The first log line echoes the encoded input with cmd and value in decimal, for every
        // row, including refused and invalid commands.
        QVERIFY(log.lines().value(0).startsWith(
            QStringLiteral("_receiveSmartDeviceControl:  \"%1\"  | cmd =  %2  | value =  %3")
                .arg(QString::fromLatin1(QByteArray::number(cmd, 16).rightJustified(2, '0').toUpper()
                                         + QByteArray::number(value, 16).rightJustified(2, '0').toUpper()))
                .arg(cmd)
                .arg(value)));
        // An extra expected line is checked only where the row names one.
        if (!logLine.isEmpty())
            QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join('\n')));
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTembraEvkSettings)
#include "tst_tembraevksettings.moc"
