#include "tembraevk.h"

#include "controllerlog.h"
#include "framebacklog.h"
#include "happensbefore.h"
#include "invokeandwait.h"
#include "kitregisters.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "passbudget.h"
#include "serialprocessor.h"
#include "tembradevice.h"
#include "thermogramprocessor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace libtembraqt5 {

namespace {
using Checksum = MessageBuilder::Checksum;

// Moves a worker into its thread, which deletes it as it ends. QThread::wait then orders the
// worker's whole life before what the waiting thread does next, out of ThreadSanitizer's sight:
// the deletion tells it (disconnectDevice waits for that).
void hostWorker(QObject *worker, QThread &thread)
{
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, [key = &thread] { happensBefore(key); });
}
} // namespace

TembraEvk::TembraEvk(int windowMultiplier, MillisecondClock clock, QObject *parent, PassBudget *passBudget)
    : QObject(parent),
      mSingleFrame(MessageBuilder::registerWrite(kRegisterCapture, kCaptureSingle, Checksum::COMPUTED)),
      mContinuousFrame(MessageBuilder::registerWrite(kRegisterCapture, kCaptureContinuous, Checksum::COMPUTED)),
      mStopFrame(MessageBuilder::registerWrite(kRegisterCapture, kCaptureStop, Checksum::COMPUTED)),
      mIdentityRequest(MessageBuilder::seriesRead(kIdentityRegisters.data(), kIdentityRegisters.size(), Checksum::PLACEHOLDER)),
      mReduceNetdFrame(MessageBuilder::registerWrite(kRegisterReduceNetd, 0x20, Checksum::PLACEHOLDER)),
      mTargetCommitFrame(MessageBuilder::registerWrite(kRegisterTargetCommit, 0x03, Checksum::PLACEHOLDER)),
      mDeviceThread(this),
      mSerialProcessorThread(this),
      mProcessorThread(this),
      mChainContext(this),
      mPassBudget(passBudget ? *passBudget : PassBudget::ofThisThread()),
      mCommandPacer(this)
{
    mThermogramProcessorConfig.windowMultiplier = uint(windowMultiplier);

    if (!clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return timer->elapsed(); };
    }
    mClock = std::move(clock);
    mLastTargetWrite = mClock();

    registerTembraMetaTypes();

    mSingleCaptureTimer.setSingleShot(true);
    mSingleCaptureTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    mSingleCaptureTimer.setInterval(kSingleCaptureTimeoutMs);
    connect(&mSingleCaptureTimer, &QTimer::timeout, this, &TembraEvk::_singleCaptureTimedOut);

    connect(&mCommandPacer, &CommandPacer::frameReady, this, &TembraEvk::sendPacedFrame);
}

TembraEvk::~TembraEvk()
{
    disconnectDevice();
}

bool TembraEvk::isEvkUsbDevice(quint16 vendorId, quint16 productId)
{
    return vendorId == 0x0416 && (productId == 0x5012 || productId == 0xB002 || productId == 0xB020);
}

QByteArray TembraEvk::computeChecksum(const QString &body)
{
    return MessageBuilder::checksum(body.toUtf8());
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool TembraEvk::connectDevice(TembraDevice *device)
{
    if (mState != DISCONNECTED || mDevice) {
        // A second worker chain would run beside the first one.
        qCWarning(lcController) << "[TembraEvk::connectDevice] Already connected, disconnect first";
        return false;
    }
    if (!device) {
        qCWarning(lcController) << "[TembraEvk::connectDevice] No device given";
        return false;
    }
    if (device->parent() || device->thread() != thread()) {
        // It could not be moved to its thread, and the stop frame at disconnection would wait
        // for it in vain.
        qCWarning(lcController) << "[TembraEvk::connectDevice] The device must have no parent and live in this thread";
        return false;
    }
    if (!device->open()) {
        qCWarning(lcController) << "Could not open USB: " << device->getPortName();
        return false;
    }
    mDevice = device;
    mCommandPacer.setActive(true);
    qCDebug(lcController) << "Successfully opened";

    hostWorker(device, mDeviceThread);

    auto *parser = new SerialProcessor;
    hostWorker(parser, mSerialProcessorThread);

    auto *processor = new ThermogramProcessor(mThermogramProcessorConfig);
    // Bounds the frames waiting between the parser and the processor of this connection.
    const auto backlog = std::make_shared<FrameBacklog>();
    parser->setFrameBacklog(backlog);
    processor->setFrameBacklog(backlog);
    // And the results waiting for this thread: one that falls behind sees fewer frames, not
    // older ones, and neither the queue nor the work it holds can grow without end.
    const auto results = std::make_shared<FrameBacklog>(
        FrameBacklog::kMaxWaitingResults, "[ThermogramProcessor] The controller is behind, results dropped:",
        FrameBacklog::MillisecondClock(), FrameBacklog::kMaxResultAgeMs);
    processor->setResultBacklog(results);
    mResultBacklog = results;
    hostWorker(processor, mProcessorThread);

    mControllerToWorkers = {
        connect(this, &TembraEvk::_stateUpdated, device, &TembraDevice::handleTembraEvkStateChanged),
        connect(this, &TembraEvk::_stateUpdated, parser, &SerialProcessor::handleTembraEvkStateChanged),
        connect(this, &TembraEvk::_stateUpdated, processor, &ThermogramProcessor::handleTembraEvkStateChanged),
        connect(this, &TembraEvk::_writeRequestReady, device, &TembraDevice::handleWriteRequest),
        connect(this, &TembraEvk::_newThermogramProcessorConfigReady, processor, &ThermogramProcessor::receiveNewConfig),
    };
    connect(device, &TembraDevice::dataPacketReady, parser, &SerialProcessor::processNewDataPacket);
    // What comes back to the controller is delivered through mChainContext (see disconnectDevice).
    QObject *const back = &mChainContext;
    const auto acknowledged = [this] { receiveDataPacketReady(); };
    connect(parser, &SerialProcessor::newRREG, back, acknowledged);
    connect(parser, &SerialProcessor::newWREG, back, acknowledged);
    connect(parser, &SerialProcessor::newWRSE, back, acknowledged);
    connect(parser, &SerialProcessor::newRRSE, back, acknowledged);
    connect(parser, &SerialProcessor::newRREG, back, [this](int value) { emit registerReadResultReady(uint8_t(value)); });
    connect(parser, &SerialProcessor::newWRSE, back, [this] { emit registerWRSEResultReady(); });
    mParser = parser;
    mParserToDevice = {
        connect(parser, &SerialProcessor::newRRSE, device, &TembraDevice::readingTembraInfoRRSE),
        connect(parser, &SerialProcessor::tembraTypeChange, device, &TembraDevice::setBoardFlags),
    };
    connect(parser, &SerialProcessor::newThermogramReady, processor, &ThermogramProcessor::processNewThermogram);
    connect(processor, &ThermogramProcessor::resultReady, back,
            [this](const ThermogramProcessorResult &img) { takeResult(img); });
    connect(parser, &SerialProcessor::newSmartDeviceControl, back,
            [this](const QByteArray &input, int cmd, int value) { _receiveSmartDeviceControl(input, cmd, value); });

    mDeviceThread.start();
    mSerialProcessorThread.start();
    mProcessorThread.start();

    setState(CONNECTED_IDLE);
    return true;
}

void TembraEvk::disconnectDevice()
{
    // The transport's thread ends first, while the parser's still runs and may be sending to the
    // transport: Qt can then lose the connection's call object for ever. Cut beforehand in the
    // parser's own thread, the connections are gone while both live and nothing is being sent.
    const QList<QMetaObject::Connection> parserToDevice = std::exchange(mParserToDevice, {});
    if (mParser && mSerialProcessorThread.isRunning()) {
        invokeAndWait(mParser, [&parserToDevice] {
            for (const QMetaObject::Connection &connection : parserToDevice)
                QObject::disconnect(connection);
        });
    }
    mParser = nullptr;
    if (mDevice && mState != DISCONNECTED) {
        qCDebug(lcController) << "[TembraEvk::deivceWriteStopContinuous]";
        // Queued writes are not guaranteed to run once the thread is asked to quit, and closing
        // does not flush: the transport writes, flushes (bounded) and closes before we go on.
        TembraDevice *device = mDevice;
        const QByteArray stop = mStopFrame;
        if (mDeviceThread.isRunning()) {
            invokeAndWait(device, [device, stop] { device->handleWriteAndClose(stop); });
        }
    }

    // A worker deleted in its thread reads the metaobject of every sender still connected to it,
    // after its destroyed signal has told ThreadSanitizer that it is gone (hostWorker). Cut here,
    // the controller is none of them; nothing of it was to reach the workers any more.
    for (const QMetaObject::Connection &connection : std::exchange(mControllerToWorkers, {}))
        disconnect(connection);

    // One thread after the other, in the order the data flows: each worker is deleted in its own
    // thread when it finishes, and deleting two connected workers in two threads at once can
    // leave the connection between them behind.
    for (QThread *worker : {&mDeviceThread, &mSerialProcessorThread, &mProcessorThread}) {
        worker->quit();
        worker->wait();
        happensAfter(worker);
    }

    // Whatever the old worker chain still had on its way to us belongs to a kit that is gone;
    // calls that others posted to the controller itself are kept.
    QCoreApplication::removePostedEvents(&mChainContext, QEvent::MetaCall);
    mPassBudget.forget(&mChainContext);
    mWaitingResults.clear();
    mHasTurn = false;
    mLastShown.reset();
    mResultBacklog.reset();
    mSingleCaptureTimer.stop();

    // The transport is gone with its thread: forget it before anyone hears of the new state.
    mCommandPacer.clear();
    mCommandPacer.setActive(false);
    mDevice = nullptr;

    setState(DISCONNECTED);
}

void TembraEvk::setState(TembraEvkState state)
{
    mState = state;
    emit _stateUpdated(state);
}

void TembraEvk::emitConfig()
{
    emit _newThermogramProcessorConfigReady(mThermogramProcessorConfig);
}

template <typename Field, typename Value>
void TembraEvk::setConfigField(Field ThermogramProcessorConfig::*field, const Value &value)
{
    mThermogramProcessorConfig.*field = value;
    emitConfig();
}

bool TembraEvk::hasDevice(const char *operation) const
{
    if (mDevice)
        return true;
    qCWarning(lcController) << operation << "No device attached, nothing done";
    return false;
}

bool TembraEvk::isSpecialBoard() const
{
    return mDevice && (mDevice->isQuarvel() || mDevice->isVantrel());
}

// ---------------------------------------------------------------------------------------------
// Commands and pacing

void TembraEvk::enqueueCommand(const QByteArray &frame)
{
    mCommandPacer.enqueue(frame);
}

void TembraEvk::sendPacedFrame(const QByteArray &frame)
{
    emit _writeRequestReady(frame);
    qCDebug(lcController) << "_sendCommand " << frame;

    // The single capture's time limit counts from the moment its command leaves, not from when it
    // was queued: a command ahead of it may hold the queue for three seconds.
    if (frame == mSingleFrame && mState == GETTING_SINGLE)
        mSingleCaptureTimer.start();
}

void TembraEvk::receiveDataPacketReady()
{
    mCommandPacer.acknowledge();
}

void TembraEvk::getSingle()
{
    if (mState != CONNECTED_IDLE) {
        qCWarning(lcController) << "[TembraEvk::getSingle] Not defined for this state!";
        return;
    }
    setState(GETTING_SINGLE);
    enqueueCommand(mSingleFrame);
}

void TembraEvk::_singleCaptureTimedOut()
{
    if (mState != GETTING_SINGLE)
        return;
    qCWarning(lcController) << "[TembraEvk::getSingle] No frame within" << kSingleCaptureTimeoutMs
                            << "ms, back to idle";
    setState(CONNECTED_IDLE);
}

void TembraEvk::toggleGettingContinuous()
{
    switch (mState) {
    case CONNECTED_IDLE:
        // Rates from before a pause would span the pause.
        mFrameRateMeter.clear();
        setState(GETTING_CONTINUOUS);
        enqueueCommand(mContinuousFrame);
        break;
    case GETTING_CONTINUOUS:
        setState(CONNECTED_IDLE);
        deivceWriteStopContinuous();
        break;
    default:
        qCWarning(lcController) << "[TembraEvk::toggleGettingContinuous] Not defined for this state!";
        break;
    }
}

void TembraEvk::deivceWriteStopContinuous()
{
    enqueueCommand(mStopFrame);
    qCDebug(lcController) << "[TembraEvk::deivceWriteStopContinuous]";
}

void TembraEvk::getDefaultRRSE()
{
    enqueueCommand(mIdentityRequest);
    qCDebug(lcController) << "TembraEvk::getDefaultRRSE(): is called";
}

void TembraEvk::setFpsDivider(int divider)
{
    const int kept = std::clamp(divider, int(mFpsDividerMin), int(mFpsDividerMax));
    if (kept != divider)
        qCWarning(lcController) << "[TembraEvk::setFpsDivider] divider" << divider << "out of range, using" << kept;
    mFpsDivider = quint8(kept);
    const QByteArray frame = MessageBuilder::registerWrite(kRegisterFpsDivider, mFpsDivider, Checksum::COMPUTED);
    qCDebug(lcController) << "[TembraEvk::setFpsDivider] out is" << frame;
    enqueueCommand(frame);
}

void TembraEvk::receiveRegisterReadRequest(int address)
{
    if (address < 0 || address > 0xFF) {
        qCWarning(lcController) << "[TembraEvk] read request refused, address out of range: " << address;
        return;
    }
    if (!mDevice) {
        qCWarning(lcController) << "[TembraEvk] read request refused, no device attached, address: " << address;
        return;
    }
    const QByteArray frame = MessageBuilder::message("RREG", MessageBuilder::hexByte(address), Checksum::COMPUTED);
    emit _writeRequestReady(frame);
    qCDebug(lcController) << "[TembraEvk] read request: " << frame << " address: " << address;
}

void TembraEvk::receiveRegisterWriteRequest(int address, int value)
{
    if (address < 0 || address > 0xFF || value < 0 || value > 0xFF) {
        qCWarning(lcController) << "[TembraEvk] write request refused, address or value out of range: " << address
                                << value;
        return;
    }
    if (!mDevice) {
        qCWarning(lcController) << "[TembraEvk] write request refused, no device attached: " << address << value;
        return;
    }
    const QByteArray frame = MessageBuilder::registerWrite(address, value, Checksum::COMPUTED);
    emit _writeRequestReady(frame);
    qCDebug(lcController) << "[TembraEvk] write request: " << frame;
}

// ---------------------------------------------------------------------------------------------
// Settings that queue register writes

int TembraEvk::clampedValue(double value, int low, int high, const char *what)
{
    // Two hexadecimal digits per byte: a third digit would break the message framing.
    if (std::isnan(value)) {
        qCWarning(lcController) << "[TembraEvk]" << what << "is not a number, sending" << low;
        return low;
    }
    if (value < low || value > high) {
        const int kept = value < low ? low : high;
        qCWarning(lcController) << "[TembraEvk]" << what << value << "does not fit one byte, sending" << kept;
        return kept;
    }
    return int(value);
}

void TembraEvk::enqueueValueFrame(int address, int value, const char *logText)
{
    const QByteArray frame = MessageBuilder::registerWrite(address, value, Checksum::PLACEHOLDER);
    if (logText)
        qCDebug(lcController) << logText << frame;
    enqueueCommand(frame);
}

void TembraEvk::requestAutoGain()
{
    if (!hasDevice("[TembraEvk::requestAutoGain]") || isSpecialBoard())
        return;
    enqueueValueFrame(kRegisterGain, kGainAuto, "auto_gain_request: ");
}

void TembraEvk::setGain(int gainIndex)
{
    if (!hasDevice("[TembraEvk::setGain]") || isSpecialBoard())
        return;
    enqueueValueFrame(kRegisterGain, gainCodeOfIndex(gainIndex), "gain_changed_request: ");
}

void TembraEvk::setEmissivity(double percent)
{
    const int value = clampedValue(std::trunc(percent), 0, 0xFF, "emissivity");
    enqueueValueFrame(kRegisterEmissivity, value, "emissivity_changed_request: ");
}

void TembraEvk::setSensitivity(double factor)
{
    const int value = clampedValue(std::round(factor * 100.0), 0, 0xFF, "sensitivity");
    qCDebug(lcController) << MessageBuilder::hexByte(value);
    enqueueValueFrame(kRegisterSensitivity, value, "sensitivity_changed_request: ");
}

void TembraEvk::setTempOffset(double degrees)
{
    mThermogramProcessorConfig.tempOffset = float(degrees);
    emitConfig();

    // Tenths of a degree, halves away from zero; the clamp logs what it holds back.
    const int tenths = clampedValue(std::round(degrees * 10.0), kOffsetTenthsMin, kOffsetTenthsMax,
                                    "tempOffset (tenths)");
    enqueueValueFrame(kRegisterTempOffset, offsetByteOfTenths(tenths), "tempOffset_changed_request: ");
}

void TembraEvk::setOtf(int otf)
{
    enqueueValueFrame(kRegisterOtf, clampedValue(otf, 0, 0xFF, "otf"), "otf_changed_request: ");
}

void TembraEvk::setFilterRegisterD0(bool on)
{
    if (!hasDevice("[TembraEvk::setFilterRegisterD0]") || isSpecialBoard())
        return;
    mThermogramProcessorConfig.temporalFilterEnabled = false;
    enqueueCommand(MessageBuilder::registerWrite(kRegisterFilterD0, on ? 0x03 : 0x00, Checksum::COMPUTED));
}

void TembraEvk::setFilterRegister20(bool on)
{
    if (!hasDevice("[TembraEvk::setFilterRegister20]"))
        return;
    if (isSpecialBoard()) {
        // These boards have no register filter; the running average of raw frames stands in.
        mThermogramProcessorConfig.starkEnabled = on;
        emitConfig();
        return;
    }
    enqueueValueFrame(kRegisterFilter20, on ? 0x03 : 0x00, nullptr);
    if (!on) {
        mThermogramProcessorConfig.starkEnabled = false;
        emitConfig();
    }
}

void TembraEvk::setFilterRegister25(bool on, int onValue, const char *operation)
{
    if (!hasDevice(operation))
        return;
    if (!isSpecialBoard())
        enqueueValueFrame(kRegisterFilter25, on ? onValue : 0x00, nullptr);
    emitConfig();
}

void TembraEvk::setFilterRegister25Low(bool on)
{
    setFilterRegister25(on, 0x01, "[TembraEvk::setFilterRegister25Low]");
}

void TembraEvk::setFilterRegister25High(bool on)
{
    setFilterRegister25(on, 0x03, "[TembraEvk::setFilterRegister25High]");
}

void TembraEvk::setReduceNetd(bool on)
{
    mThermogramProcessorConfig.reduceNetd = on;
    enqueueCommand(mReduceNetdFrame);
    writeTargetPixel(40, 31);
    emitConfig();
}

void TembraEvk::writeTargetPixel(unsigned int x, unsigned int y)
{
    if (!mThermogramProcessorConfig.reduceNetd || mThermogramProcessorConfig.dnnDenoise)
        return;
    const int column = clampedValue(double(x), 0, 0xFF, "target column");
    const int row = clampedValue(double(y), 0, 0xFF, "target row");
    const QByteArray columnFrame = MessageBuilder::registerWrite(kRegisterTargetColumn, column, Checksum::PLACEHOLDER);
    const QByteArray rowFrame = MessageBuilder::registerWrite(kRegisterTargetRow, row, Checksum::PLACEHOLDER);

    // The pacer sends one frame per tick, so a position still waiting is replaced rather than
    // repeated; in place only when nothing was queued after it, else the new position would
    // overtake those frames (a D5 queued after it must reach the kit first).
    const QQueue<QByteArray> &queue = mCommandPacer.pending();
    for (int i = 0; i + 1 < queue.size(); ++i) {
        if (MessageBuilder::isRegisterWrite(queue.at(i), kRegisterTargetColumn)
            && MessageBuilder::isRegisterWrite(queue.at(i + 1), kRegisterTargetRow)) {
            const bool commitFollows = i + 2 < queue.size() && queue.at(i + 2) == mTargetCommitFrame;
            const int end = commitFollows ? i + 3 : i + 2;
            if (end == queue.size()) {
                mCommandPacer.replace(i, columnFrame);
                mCommandPacer.replace(i + 1, rowFrame);
                return;
            }
            mCommandPacer.remove(i, end);
            break;
        }
    }
    enqueueCommand(columnFrame);
    enqueueCommand(rowFrame);
    enqueueCommand(mTargetCommitFrame);
}

// ---------------------------------------------------------------------------------------------
// Settings that only change the processing settings

void TembraEvk::setAutoscaleEnabled(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::autoscale, enabled);
}

void TembraEvk::setRemoveExtremeMinMax(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::removeExtremeMinMax, enabled);
}

void TembraEvk::setPercentile(double percentile)
{
    setConfigField(&ThermogramProcessorConfig::percentile, float(percentile));
}

void TembraEvk::setScaleRange(double min, double max)
{
    mThermogramProcessorConfig.scaleMin = min;
    mThermogramProcessorConfig.scaleMax = max;
    emitConfig();
}

void TembraEvk::setDnnDenoiseEnabled(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::dnnDenoise, enabled);
}

void TembraEvk::setDeadPixelMode(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::deadPixelMode, enabled);
}

void TembraEvk::setTestMode(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::testMode, enabled);
}

void TembraEvk::setHistoryAverageEnabled(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::historyAverageEnabled, enabled);
}

void TembraEvk::setHistoryAverageLength(int length)
{
    setConfigField(&ThermogramProcessorConfig::historyAverageLength, uint(length));
}

void TembraEvk::setHistoryAverageMode(HistoryAverageMode mode)
{
    setConfigField(&ThermogramProcessorConfig::historyAverageMode, mode);
}

void TembraEvk::setTemporalFilterDepth(float depth)
{
    setConfigField(&ThermogramProcessorConfig::temporalFilterDepth, depth);
}

void TembraEvk::setTemporalFilterParam2(float value)
{
    setConfigField(&ThermogramProcessorConfig::temporalFilterParam2, value);
}

void TembraEvk::setTemporalFilterParam3(float value)
{
    setConfigField(&ThermogramProcessorConfig::temporalFilterParam3, value);
}

void TembraEvk::setPixelFilterEnabled(bool enabled)
{
    mThermogramProcessorConfig.pixelFilter.enabled = enabled;
    emitConfig();
}

void TembraEvk::setPixelFilterKernel(int kernelSize)
{
    mThermogramProcessorConfig.pixelFilter.kernelSize = kernelSize;
    emitConfig();
}

void TembraEvk::setPixelFilterType(PixelFilterType type)
{
    mThermogramProcessorConfig.pixelFilter.type = type;
    emitConfig();
}

void TembraEvk::setSseEnabled(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::sseEnable, enabled);
}

void TembraEvk::setWithWindow(bool enabled)
{
    setConfigField(&ThermogramProcessorConfig::withWindow, enabled);
}

void TembraEvk::setLifeDetectionConfig(const LifeDetectionConfig &config)
{
    setConfigField(&ThermogramProcessorConfig::lifeDetection, config);
}

void TembraEvk::receiveWindowMulti(uint oldMulti, int newMulti)
{
    Q_UNUSED(oldMulti);
    // A multiplier below 1 would give the display an empty image.
    setConfigField(&ThermogramProcessorConfig::windowMultiplier, uint(std::max(1, newMulti)));
}

bool TembraEvk::setColorPalette(const QString &paletteName)
{
    qCDebug(lcController) << "paletteNum input String = " << paletteName;
    for (int i = 0; i < ColorPaletteNames::size(); ++i) {
        const ColorPalette palette = ColorPaletteNames::valueAt(i);
        if (paletteName == QLatin1String(ColorPaletteNames::nameOf(palette))) {
            mThermogramProcessorConfig.colorPalette = palette;
            emitConfig();
            return true;
        }
    }
    return false;
}

bool TembraEvk::setColorPaletteType(unsigned int paletteValue)
{
    for (int i = 0; i < ColorPaletteNames::size(); ++i) {
        const ColorPalette palette = ColorPaletteNames::valueAt(i);
        qCDebug(lcController) << "Input = " << paletteValue << " | " << "type._value = " << qint32(palette);
        if (paletteValue == unsigned(qint32(palette))) {
            const QString name = QString::fromLatin1(ColorPaletteNames::nameOf(palette));
            qCDebug(lcController) << "Palette name = " << name;
            return setColorPalette(name);
        }
    }
    qCWarning(lcController) << "Cannot setColorPaletteType(" << paletteValue << ")";
    return false;
}

void TembraEvk::setTemperatureUnit(TemperatureUnit unit)
{
    ThermogramProcessorConfig &c = mThermogramProcessorConfig;
    c.scaleMin = convertTemperature(c.scaleMin, c.temperatureUnit, unit);
    c.scaleMax = convertTemperature(c.scaleMax, c.temperatureUnit, unit);
    c.temperatureUnit = unit;
    emitConfig();
}

void TembraEvk::updateModuleVariant()
{
    if (!hasDevice("[TembraEvk::updateModuleVariant]"))
        return;
    mThermogramProcessorConfig.moduleVariant = mDevice->snapshot().mModuleVariant;
}

void TembraEvk::setHeatupCompensation(IniParameters ini)
{
    ThermogramProcessorConfig &c = mThermogramProcessorConfig;
    c.heatupCompensationEnabled = ini.pw_heatup_compensation;
    c.heatupCompensationAlgo = ini.pw_heatup_compensation_algo;
    c.heatupCompensationA0 = ini.pw_heatup_compensation_a0;
    c.heatupCompensationA1 = ini.pw_heatup_compensation_a1;
    emitConfig();
}

void TembraEvk::setSseParameters(IniParameters ini)
{
    emit getSseIni(ini.sse_enable, ini.with_window);
    ThermogramProcessorConfig &c = mThermogramProcessorConfig;
    c.sseEnable = ini.sse_enable;
    c.withWindow = ini.with_window;
    c.ambientCorrection = ini.ambient_correction;
    c.dnlceEnable = ini.dnlce_enable;
    c.otf = ini.otf;
    c.tempOffset = ini.temp_offset;
    c.testModeContourThreshold = ini.test_mode_contour_threshold;
    c.ifovParameters = ini.correctionParameters;
    emitConfig();
}

void TembraEvk::setIniDefaults(IniParameters ini)
{
    IniDefaults d;
    d.defaultSettings = ini.default_settings;
    if (ini.default_settings) {
        d.gain = 1.0f;
        d.emissivity = 97.0f;
        d.sensitivity = 1.0f;
        d.tempOffset = 3.3f;
        d.otf = 0.0f;
        d.filterLevel = QStringLiteral("low");
        d.colormap = QStringLiteral("rainbow");
        d.hasInitFile = false;
        d.recordAddHeader = false;
        d.recordingAutostopBySec = 0;
        d.recordingAutostopByFrames = 0;
    } else {
        d.gain = ini.gain;
        d.sensitivity = ini.sensitivity;
        d.tempOffset = ini.temp_offset;
        d.otf = ini.otf;
        d.filterLevel = ini.filter_level;
        d.colormap = ini.colormap;
        d.recordAddHeader = ini.record_add_header;
        d.recordingAutostopBySec = ini.recording_autostop_by_sec;
        d.recordingAutostopByFrames = ini.recording_autostop_by_frames;
        d.emissivity = ini.emissivity * 100.0f; // a fraction becomes percent
        d.hasInitFile = true;
    }
    mThermogramProcessorConfig.iniDefaults = d;
    emitConfig();
}

void TembraEvk::applyIniDefaultsToDevice()
{
    if (!hasDevice("[TembraEvk::applyIniDefaultsToDevice]"))
        return;
    const IniDefaults &d = mThermogramProcessorConfig.iniDefaults;
    mDevice->applyIniParameters(d.hasInitFile, d.gain, d.emissivity, d.sensitivity, d.tempOffset, d.otf,
                                d.filterLevel, d.colormap, d.recordAddHeader, d.recordingAutostopBySec,
                                d.recordingAutostopByFrames);
}

QPair<double, double> TembraEvk::getScaleRange() const
{
    return {mThermogramProcessorConfig.scaleMin, mThermogramProcessorConfig.scaleMax};
}

QStringList TembraEvk::getColorPaletteNames() const
{
    QStringList names;
    for (int i = 0; i < ColorPaletteNames::size(); ++i)
        names << QString::fromLatin1(ColorPaletteNames::nameOf(ColorPaletteNames::valueAt(i)));
    return names;
}

// ---------------------------------------------------------------------------------------------
// Results and smart-device control

void TembraEvk::_receiveProcessorResult(libtembraqt5::ThermogramProcessorResult img)
{
    handleResult(img, true);
}

void TembraEvk::takeResult(const ThermogramProcessorResult &img)
{
    // A copy of this thread's own (its images shared, its temperatures copied): the queued one
    // is the worker's, and goes with the call.
    mWaitingResults.push_back(img);
    if (mHasTurn)
        return; // handled in the turn this connection already has
    mHasTurn = true;
    // The turn belongs to the connection: a disconnection forgets it with the results.
    mPassBudget.serve(&mChainContext, [this] { return handleWaitingResult(); });
}

bool TembraEvk::handleWaitingResult()
{
    if (!mWaitingResults.empty()) {
        const ThermogramProcessorResult img = std::move(mWaitingResults.front());
        mWaitingResults.pop_front();
        // A late result is not shown, unless the kit has shown none for as long as a result may
        // wait: under a lasting overload every result is late, and its picture would stand still.
        const bool fresh = !mResultBacklog || mResultBacklog->releaseFresh();
        const bool due = !mLastShown || mClock() - *mLastShown >= FrameBacklog::kMaxResultAgeMs;
        // A receiver may disconnect the kit, which forgets the backlog and the results waiting.
        handleResult(img, fresh || due);
    }
    mHasTurn = !mWaitingResults.empty();
    return mHasTurn;
}

void TembraEvk::handleResult(const ThermogramProcessorResult &img, bool show)
{
    if (mState == DISCONNECTED) {
        qCWarning(lcController) << "[TembraEvk::_receiveProcessorResult] Result after disconnection dropped";
        return;
    }
    emit newResultReady(img);
    if (mState == DISCONNECTED)
        return; // a receiver disconnected the kit; nothing more belongs to this result
    if (show) {
        mLastShown = mClock();
        emit newResultToShow(img);
        if (mState == DISCONNECTED)
            return;
    }

    if (mState == GETTING_CONTINUOUS) {
        const std::optional<double> fps = mFrameRateMeter.addFrame(mClock());
        if (img.autoscale) {
            // The manual range follows the last automatic one; sent with the next settings.
            mThermogramProcessorConfig.scaleMax = img.scaleMax;
            mThermogramProcessorConfig.scaleMin = img.scaleMin;
        }
        if (fps)
            emit guiFpsReady(*fps);
    } else if (mState == GETTING_SINGLE) {
        mSingleCaptureTimer.stop();
        setState(CONNECTED_IDLE);
    }

    // A centroid that is not a finite position is no target (and would not convert to a pixel).
    const bool finite = std::isfinite(img.centroidX) && std::isfinite(img.centroidY);
    if (finite && (img.centroidX != 0.0 || img.centroidY != 0.0)) {
        const qint64 now = mClock();
        if (now - mLastTargetWrite >= kTargetWriteIntervalMs) {
            mLastTargetWrite = now;
            // Sensor pixels, truncated toward zero; the frames are at most 160 wide.
            const double x = std::clamp(img.centroidX, 0.0, 255.0);
            const double y = std::clamp(img.centroidY, 0.0, 255.0);
            writeTargetPixel(unsigned(x), unsigned(y));
        }
    }
}

void TembraEvk::_receiveSmartDeviceControl(QByteArray input, int cmd, int value)
{
    qCDebug(lcController) << "_receiveSmartDeviceControl: " << input << " | cmd = " << cmd << " | value = " << value;
    switch (cmd) {
    case 0:
        emit getTargetTempChanged(value);
        break;
    case 1:
        if (value >= 0 && value <= 2)
            emit getDeviceCtl(value);
        else
            qCWarning(lcController) << "Remote control device On/Off error, value = " << value;
        break;
    case 2:
        qCDebug(lcController) << "Remote control color palette";
        setColorPaletteType(unsigned(value));
        break;
    case 3:
        setConfigField(&ThermogramProcessorConfig::scaleMin, double(value));
        break;
    case 4:
        setConfigField(&ThermogramProcessorConfig::scaleMax, double(value));
        break;
    default:
        qCWarning(lcController) << "Invalid command";
        break;
    }
}

} // namespace libtembraqt5
