#include "tembraevkport.h"

#include "linklog.h"

#include <QDeadlineTimer>

namespace libtembraqt5 {

TembraEvkPort::TembraEvkPort(QObject *parent) : TembraDevice(parent), mSerialPort(new QSerialPort(this))
{
    mSerialPort->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    mSerialPort->setDataBits(QSerialPort::Data8);
    mSerialPort->setParity(QSerialPort::NoParity);
    mSerialPort->setStopBits(QSerialPort::OneStop);
    mSerialPort->setFlowControl(QSerialPort::NoFlowControl);
    mSerialPort->setReadBufferSize(mReadBufferSize);
    connect(mSerialPort, &QSerialPort::readyRead, this, &TembraEvkPort::handleReadyRead);
    connect(mSerialPort, &QSerialPort::errorOccurred, this, &TembraEvkPort::_handleError);
}

bool TembraEvkPort::isOpen() const
{
    return mIsPortOpen;
}

bool TembraEvkPort::open()
{
    mSerialPort->setPortName(getPortName());
    const bool opened = mSerialPort->open(QIODevice::ReadWrite);
    mIsPortOpen = mSerialPort->isOpen();
    return opened;
}

QString TembraEvkPort::getPortName() const
{
    const std::lock_guard<std::mutex> lock(mPortNameMutex);
    return mPortName;
}

void TembraEvkPort::setPortName(QString portName)
{
    const std::lock_guard<std::mutex> lock(mPortNameMutex);
    mPortName = portName;
}

void TembraEvkPort::close()
{
    qCDebug(lcLink) << "EvkPort::close()";
    mIsPortOpen = false;
    mSerialPort->close();
}

void TembraEvkPort::handleReadyRead()
{
    const QByteArray data = mSerialPort->readAll();
    if (!data.isEmpty())
        emit dataPacketReady(data);
}

void TembraEvkPort::handleWriteRequest(QByteArray dataOut)
{
    if (!mSerialPort->isOpen()) {
        qCWarning(lcLink) << "TembraEvkPort not open. Write request ignored.";
        return;
    }
    const qint64 written = mSerialPort->write(dataOut);
    if (written != dataOut.size())
        qCWarning(lcLink) << "TembraEvkPort write failed:" << written << "of" << dataOut.size() << "bytes;"
                          << mSerialPort->errorString();
}

void TembraEvkPort::handleTembraEvkStateChanged(TembraEvkState newState)
{
    Q_UNUSED(newState)
}

bool TembraEvkPort::flushWrites(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    // One write that does not wait comes first: a thread held past the whole wait before it
    // got here would otherwise close with the last message still in the buffer.
    if (mSerialPort->isOpen())
        mSerialPort->flush();
    while (mSerialPort->isOpen() && mSerialPort->bytesToWrite() > 0 && !deadline.hasExpired())
        mSerialPort->waitForBytesWritten(int(deadline.remainingTime()));
    return mSerialPort->bytesToWrite() == 0;
}

void TembraEvkPort::_handleError(QSerialPort::SerialPortError error)
{
    // An unplugged kit shows up as a read or resource error; left open, the port would keep
    // signalling the same error in a busy loop while still claiming to be open.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && mSerialPort->isOpen()) {
        qCWarning(lcLink) << "TembraEvkPort error, closing the port:" << mSerialPort->errorString();
        close();
    }
}

} // namespace libtembraqt5
