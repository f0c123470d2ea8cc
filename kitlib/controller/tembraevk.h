#pragma once

#include "commandpacer.h"
#include "frameratemeter.h"
#include "iniparameters.h"
#include "lifedetectionconfig.h"
#include "temperatureconversion.h"
#include "tembraenums.h"
#include "thermogramprocessorconfig.h"
#include "thermogramprocessorresult.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace libtembraqt5 {

class FrameBacklog;
class PassBudget;
class TembraDevice;

// The controller of one evaluation kit. Lives in the GUI thread; owns the kit state, the paced
// command queue and the master processing settings, and runs the transport (a TembraDevice), the
// parser (SerialProcessor) and the processor (ThermogramProcessor) of a connection in three worker
// threads of its own.
class TembraEvk : public QObject
{
    Q_OBJECT

public:
    // Milliseconds from a monotonic source; used for the frame rate and the target write-back.
    using MillisecondClock = std::function<qint64()>;

    static constexpr int kCommandIntervalMs = CommandPacer::kIntervalMs;
    static constexpr int kSingleCaptureTimeoutMs = 3000;
    static constexpr qint64 kTargetWriteIntervalMs = 500;

    // Kits are attached with connectDevice. An empty clock means a monotonic timer started here.
    // passBudget: the share of an event-loop pass its results may take; none means the one of
    // this thread, shared by its controllers.
    explicit TembraEvk(int windowMultiplier = 1, MillisecondClock clock = {}, QObject *parent = nullptr,
                       PassBudget *passBudget = nullptr);
    ~TembraEvk() override;

    bool connectDevice(TembraDevice *device);
    void disconnectDevice();
    bool isConnected() const { return mState != DISCONNECTED; }
    TembraEvkState getState() const { return mState; }
    static bool isEvkUsbDevice(quint16 vendorId, quint16 productId);

    static QByteArray computeChecksum(const QString &body);

    // Commands and pacing.
    void enqueueCommand(const QByteArray &frame);
    void getSingle();
    void toggleGettingContinuous();
    void deivceWriteStopContinuous();
    void getDefaultRRSE();
    void setFpsDivider(int divider);
    // The pacer of the queued commands; active while a kit is attached.
    CommandPacer &commandPacer() { return mCommandPacer; }

    // Settings that queue register writes.
    void requestAutoGain();
    void setGain(int gainIndex);
    void setEmissivity(double percent);
    void setSensitivity(double factor);
    void setTempOffset(double degrees);
    void setOtf(int otf);
    void setFilterRegisterD0(bool on);
    void setFilterRegister20(bool on);
    void setFilterRegister25Low(bool on);
    void setFilterRegister25High(bool on);
    void setReduceNetd(bool on);
    void writeTargetPixel(unsigned int x, unsigned int y);

    // Settings that only change the processing settings and send them.
    void setAutoscaleEnabled(bool enabled);
    void setRemoveExtremeMinMax(bool enabled);
    void setPercentile(double percentile);
    void setScaleRange(double min, double max);
    void setDnnDenoiseEnabled(bool enabled);
    void setDeadPixelMode(bool enabled);
    void setTestMode(bool enabled);
    void setHistoryAverageEnabled(bool enabled);
    void setHistoryAverageLength(int length);
    void setHistoryAverageMode(HistoryAverageMode mode);
    void setTemporalFilterDepth(float depth);
    void setTemporalFilterParam2(float value);
    void setTemporalFilterParam3(float value);
    void setPixelFilterEnabled(bool enabled);
    void setPixelFilterKernel(int kernelSize);
    void setPixelFilterType(PixelFilterType type);
    void setSseEnabled(bool enabled);
    void setWithWindow(bool enabled);
    void setLifeDetectionConfig(const LifeDetectionConfig &config);

    bool setColorPalette(const QString &paletteName);
    bool setColorPaletteType(unsigned int paletteValue);
    void setTemperatureUnit(TemperatureUnit unit);
    void updateModuleVariant();
    void setHeatupCompensation(IniParameters ini);
    void setSseParameters(IniParameters ini);
    void setIniDefaults(IniParameters ini);
    void applyIniDefaultsToDevice();

    // Getters.
    bool getIsAutoscale() const { return mThermogramProcessorConfig.autoscale; }
    QPair<double, double> getScaleRange() const;
    ColorPalette getColorPalette() const { return mThermogramProcessorConfig.colorPalette; }
    QStringList getColorPaletteNames() const;
    bool getIsDeadPixelMode() const { return mThermogramProcessorConfig.deadPixelMode; }
    bool getIsTestMode() const { return mThermogramProcessorConfig.testMode; }
    bool getIsReduceNetd() const { return mThermogramProcessorConfig.reduceNetd; }
    bool getIsLifeDetectionEnabled() const { return mThermogramProcessorConfig.lifeDetection.isEnabled; }
    LifeDetectionConfig getLifeDetectionConfig() const { return mThermogramProcessorConfig.lifeDetection; }
    TemperatureUnit getTemperatureUnit() const { return mThermogramProcessorConfig.temperatureUnit; }
    quint8 getFpsDivider() const { return mFpsDivider; }
    QPair<int, int> getFpsDividerRange() const { return {mFpsDividerMin, mFpsDividerMax}; }

    // A copy of the master processing settings.
    ThermogramProcessorConfig getThermogramProcessorConfig() const { return mThermogramProcessorConfig; }

signals:
    // Every result, to be recorded; newResultToShow follows it unless the result came too late to
    // be worth showing (a newer one of this kit is already waiting behind it).
    void newResultReady(libtembraqt5::ThermogramProcessorResult img);
    void newResultToShow(libtembraqt5::ThermogramProcessorResult img);
    void guiFpsReady(double newFps);
    void getTargetTempChanged(int newTemp);
    void getDeviceCtl(int newStatus);
    void _stateUpdated(libtembraqt5::TembraEvkState state);
    void _newThermogramProcessorConfigReady(libtembraqt5::ThermogramProcessorConfig config);
    void _writeRequestReady(QByteArray dataOut);
    void registerReadResultReady(uint8_t value);
    void registerWRSEResultReady();
    void getSseIni(bool sse_enable, bool with_window);

public slots:
    void receiveWindowMulti(uint oldMulti, int newMulti);
    void receiveRegisterWriteRequest(int address, int value);
    void receiveRegisterReadRequest(int address);
    void receiveDataPacketReady();

private slots:
    void _receiveProcessorResult(libtembraqt5::ThermogramProcessorResult img);
    void _receiveSmartDeviceControl(QByteArray input, int cmd, int value);
    void _singleCaptureTimedOut();

private:
    // A result from the processor, in turn after those still waiting, within the pass's budget.
    void takeResult(const ThermogramProcessorResult &img);
    // The oldest waiting result, in this connection's turn of the pass's budget; true while more wait.
    bool handleWaitingResult();
    // A result from the processor; a late one is recorded but not shown.
    void handleResult(const ThermogramProcessorResult &img, bool show);
    void setState(TembraEvkState state);
    void sendPacedFrame(const QByteArray &frame);
    void emitConfig();
    // Stores one settings field and sends the settings.
    template <typename Field, typename Value>
    void setConfigField(Field ThermogramProcessorConfig::*field, const Value &value);
    // True when a transport is attached; otherwise logs that the operation is skipped.
    bool hasDevice(const char *operation) const;
    bool isSpecialBoard() const;
    // A value within low..high; anything outside (or not a number) is clamped and logged.
    static int clampedValue(double value, int low, int high, const char *what);
    void enqueueValueFrame(int address, int value, const char *logText);
    void setFilterRegister25(bool on, int onValue, const char *operation);

    const QByteArray mSingleFrame;
    const QByteArray mContinuousFrame;
    const QByteArray mStopFrame;
    const QByteArray mIdentityRequest;
    const QByteArray mReduceNetdFrame;
    const QByteArray mTargetCommitFrame;

    quint8 mFpsDivider = 3;
    const quint8 mFpsDividerMin = 1;
    const quint8 mFpsDividerMax = 100;
    TembraEvkState mState = DISCONNECTED;
    ThermogramProcessorConfig mThermogramProcessorConfig;
    TembraDevice *mDevice = nullptr;
    MillisecondClock mClock;
    FrameRateMeter mFrameRateMeter;
    QThread mDeviceThread;
    QThread mSerialProcessorThread;
    QThread mProcessorThread;
    // Receives, in this thread, what the worker chain sends to the controller, so that a
    // disconnection can drop exactly what the old chain still had on its way.
    QObject mChainContext;
    // The parser's connections to the transport, which run against the flow of data: cut in the
    // parser's thread before the transport goes (see disconnectDevice).
    QObject *mParser = nullptr;
    QList<QMetaObject::Connection> mParserToDevice;
    // This controller's connections to the workers, cut before their threads end (see
    // disconnectDevice).
    QList<QMetaObject::Connection> mControllerToWorkers;
    PassBudget &mPassBudget;
    // Results of this connection not handled yet, oldest first: they gather while the pass's
    // budget is spent or other kits' turns come first. Each still counts in mResultBacklog until
    // it is handled.
    std::deque<ThermogramProcessorResult> mWaitingResults;
    std::shared_ptr<FrameBacklog> mResultBacklog;
    // The waiting results have a turn with the pass's budget, waiting or being served.
    bool mHasTurn = false;
    // When the kit's last result was shown, on mClock; none yet on this connection.
    std::optional<qint64> mLastShown;
    qint64 mLastTargetWrite = 0;
    CommandPacer mCommandPacer;
    QTimer mSingleCaptureTimer;
};

} // namespace libtembraqt5
