#pragma once

#include "tembradevice.h"

#include <QSerialPort>

#include <atomic>
#include <mutex>

namespace libtembraqt5 {

// A kit on a USB serial port, 115200 baud 8N1 without flow control.
class TembraEvkPort : public TembraDevice
{
    Q_OBJECT

public:
    explicit TembraEvkPort(QObject *parent = nullptr);

    bool isOpen() const override;
    bool open() override;
    QString getPortName() const override;
    void setPortName(QString portName) override;

    // The port itself, for its settings; used in the transport's own thread.
    const QSerialPort *serialPort() const { return mSerialPort; }

    const int mReadBufferSize = 8192;

public slots:
    void close() override;
    void handleReadyRead() override;
    void handleWriteRequest(QByteArray dataOut) override;
    void handleTembraEvkStateChanged(libtembraqt5::TembraEvkState newState) override;

protected:
    bool flushWrites(int msecs) override;

private:
    void _handleError(QSerialPort::SerialPortError error);

    QSerialPort *mSerialPort;
    // Set before the connection and read by the GUI thread while the transport's thread runs; a
    // standard mutex, which ThreadSanitizer sees.
    mutable std::mutex mPortNameMutex;
    QString mPortName;

    // Kept by this object's own open and close so that other threads can ask without touching the port.
    std::atomic<bool> mIsPortOpen{false};
};

} // namespace libtembraqt5
