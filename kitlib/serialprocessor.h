#pragma once

#include "tembraenums.h"
#include "thermogram.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace libtembraqt5 {

class FrameBacklog;

// Cuts the kit's byte stream into protocol messages, whatever the chunk boundaries, and hands
// each complete message to its per-command handling. Lives in a worker thread of its own.
class SerialProcessor : public QObject
{
    Q_OBJECT

public:
    explicit SerialProcessor(QObject *parent = nullptr);

    // Value of upper-case hexadecimal text; 0 when empty, -1 on any other character.
    static int parseUpperHex(const QByteArray &text);

    // Frames are handed on only while the processor keeps up (set before the parser's thread
    // starts); without one every frame is handed on.
    void setFrameBacklog(std::shared_ptr<FrameBacklog> backlog) { mFrameBacklog = std::move(backlog); }

public slots:
    void processNewDataPacket(QByteArray newPacket);
    void handleTembraEvkStateChanged(TembraEvkState newState);

signals:
    void newWREG();
    void newRREG(int rregData);
    void newWRSE();
    void newRRSE(QString mt, QString sn, QString fv, QString gain, QString emissivity, QString sensitivity,
                 QString tempOffset, QString tembraType, QString otf);
    void newThermogramReady(QByteArray rawdata, libtembraqt5::Thermogram<ushort> img);
    void tembraTypeChange(bool quarvel, bool vantrel);
    void newSmartDeviceControl(QByteArray input, int cmd, int value);

protected:
    // One complete message. Virtual so that the kit simulator and the fuzzer can take messages
    // from the same receive machine.
    virtual void handleReceivedMessage(EvkCommand command, const QByteArray &data);

private:
    void reset();
    void handleSmartDeviceMessage(const char *logText, const QByteArray &data);

    int mState = 0;
    QByteArray mLengthChars;
    qint32 mDataLength = -1;
    QByteArray mCommandChars;
    std::optional<EvkCommand> mCommand;
    QByteArray mData;
    QByteArray mChecksumChars;
    std::shared_ptr<FrameBacklog> mFrameBacklog;
};

} // namespace libtembraqt5
