#pragma once

#include "tembradeviceinfo.h"
#include "tembraenums.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

namespace libtembraqt5 {

// The transport to one kit (serial: TembraEvkPort, TCP: TembraEvkSocket) and the store of what the
// kit reported about itself. Lives in the transport thread of the controller (TembraEvk) once
// connected; the GUI thread reads the identity through snapshot() and the flags through their
// getters.
class TembraDevice : public QObject
{
    Q_OBJECT

public:
    explicit TembraDevice(QObject *parent = nullptr);
    ~TembraDevice() override;

    virtual bool isOpen() const = 0;
    virtual bool open() = 0;
    virtual QString getPortName() const = 0;
    virtual void setPortName(QString portName) = 0;

    // A consistent copy of the identity texts and the defaults.
    TembraDeviceInfo snapshot() const;

    // Ini defaults from the controller (GUI thread); emissivity in percent.
    void applyIniParameters(bool hasInitFile, float gain, float emissivity, float sensitivity, float tempOffset,
                            float otf, QString filterLevel, QString colormap, bool recordAddHeader,
                            int recordingAutostopBySec, int recordingAutostopByFrames);

    // Flags: written by the transport thread or the controller, read by the GUI thread; safe
    // from any thread.
    bool isUnknownModule() const { return mIsUnknownModule; }
    void setUnknownModule(bool unknown) { mIsUnknownModule = unknown; }
    // Set when the ini defaults came without an ini file; the kit panel clears it once it has
    // shown the kit's own defaults.
    bool noIniDefaults() const { return mNoIniDefaults; }
    void setNoIniDefaults(bool noDefaults) { mNoIniDefaults = noDefaults; }
    bool isQuarvel() const { return mIsQuarvel; }
    bool isVantrel() const { return mIsVantrel; }

    // How long handleWriteAndClose waits for the last bytes to leave.
    static constexpr int kFlushTimeoutMs = 200;

public slots:
    virtual void close() = 0;
    virtual void handleReadyRead() = 0;
    virtual void handleWriteRequest(QByteArray dataOut) = 0;
    virtual void handleTembraEvkStateChanged(libtembraqt5::TembraEvkState newState) = 0;

    // Writes the last message, waits (bounded) until it has left, then closes. Meant for the
    // stop frame at disconnection; safe to invoke with Qt::BlockingQueuedConnection.
    void handleWriteAndClose(QByteArray dataOut);

    void readingTembraInfoRRSE(QString mt, QString sn, QString fv, QString gain, QString emissivity,
                               QString sensitivity, QString tempOffset, QString tembraType, QString otf);
    void setBoardFlags(bool quarvel, bool vantrel);

signals:
    void dataPacketReady(QByteArray dataPacket);
    void tembraInfoReady();
    void tembraIniReady(bool isForceInit);

protected:
    // Waits up to msecs until every written byte has been handed to the system; true when done.
    virtual bool flushWrites(int msecs) = 0;

private:
    mutable std::mutex mInfoMutex;
    TembraDeviceInfo mInfo;
    std::atomic<bool> mIsUnknownModule{false};
    std::atomic<bool> mNoIniDefaults{false};
    std::atomic<bool> mIsQuarvel{false};
    std::atomic<bool> mIsVantrel{false};
};

} // namespace libtembraqt5
