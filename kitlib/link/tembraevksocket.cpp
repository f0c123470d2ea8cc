#include "tembraevksocket.h"

#include "linklog.h"
#include "logexcerpt.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace libtembraqt5 {

TembraEvkSocket::TembraEvkSocket(QObject *parent)
    : TembraDevice(parent), mTimer(new QTimer(this)), mSocket(new QTcpSocket(this))
{
    mTimer->setInterval(kConnectionCheckIntervalMs);
    connect(mTimer, &QTimer::timeout, this, &TembraEvkSocket::connectionCheckDue);
    mTimer->start();
    connect(mSocket, &QAbstractSocket::stateChanged, this, [this] { updateSocketState(); });
    connect(mSocket, &QAbstractSocket::errorOccurred, this, [this] { updateSocketState(); });
}

bool TembraEvkSocket::isOpen() const
{
    return mIsSocketOpen;
}

QAbstractSocket::SocketState TembraEvkSocket::getSocketState() const
{
    return QAbstractSocket::SocketState(mSocketState.load());
}

QAbstractSocket::SocketError TembraEvkSocket::getSocketError() const
{
    return QAbstractSocket::SocketError(mSocketError.load());
}

void TembraEvkSocket::stopConnectionCheck()
{
    // Queued when called from another thread; the pending stop goes with the timer if the
    // transport is deleted first.
    QTimer *timer = mTimer;
    QMetaObject::invokeMethod(timer, [timer] { timer->stop(); });
}

void TembraEvkSocket::updateSocketState()
{
    mSocketState = int(mSocket->state());
    mSocketError = int(mSocket->error());
    mIsSocketOpen = mSocket->isOpen();
}

bool TembraEvkSocket::open()
{
    if (mPortName.isEmpty())
        return false;
    const int colon = mPortName.indexOf(QLatin1Char(':'));
    mHost = colon < 0 ? mPortName : mPortName.left(colon);
    mPort = colon < 0 ? 0 : mPortName.mid(colon + 1).toUShort();
    mSocket->connectToHost(mHost, mPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    connect(mSocket, &QIODevice::readyRead, this, &TembraEvkSocket::handleReadyRead, Qt::UniqueConnection);
    mBareFrames.reset();
    mLastChunkWasBare = false;
    const bool connected = mSocket->waitForConnected(kConnectTimeoutMs);
    if (!connected)
        close();  // neither a pending attempt nor an open device outlives a failed open
    updateSocketState();
    return connected;
}

QString TembraEvkSocket::getPortName() const
{
    return mPortName;
}

void TembraEvkSocket::setPortName(QString portName)
{
    mPortName = portName;
}

void TembraEvkSocket::close()
{
    mSocket->abort();
    mSocket->close();
    updateSocketState();
}

void TembraEvkSocket::handleReadyRead()
{
    QByteArray data = mSocket->readAll();
    const bool bare = !mIsUsbHeader;
    if (bare) {
        if (!mLastChunkWasBare)
            mBareFrames.reset();
        data = mBareFrames.wrap(data);
    }
    mLastChunkWasBare = bare;
    if (!data.isEmpty())
        emit dataPacketReady(data);
}

void TembraEvkSocket::handleWriteRequest(QByteArray dataOut)
{
    qCDebug(lcLink) << "handleWriteRequest " << logExcerpt(dataOut);
    if (!mSocket->isOpen()) {
        qCWarning(lcLink) << "Host not open. Write request ignored.";
        return;
    }
    if (mSocket->state() != QAbstractSocket::ConnectedState) {
        qCWarning(lcLink) << "Host not connected. Write request ignored.";
        return;
    }
    const int nul = dataOut.indexOf('\0');
    const QByteArray bytes = nul < 0 ? dataOut : dataOut.left(nul);
    const qint64 written = mSocket->write(bytes);
    if (written == 0)
        qCWarning(lcLink) << "Serve could not send message";
    else if (written < bytes.size())
        qCWarning(lcLink) << "Serve could not send message:" << written << "of" << bytes.size() << "bytes written;"
                          << mSocket->errorString();
}

void TembraEvkSocket::handleTembraEvkStateChanged(TembraEvkState newState)
{
    Q_UNUSED(newState)
}

bool TembraEvkSocket::flushWrites(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    // One write that does not wait comes first: a thread held past the whole wait before it
    // got here would otherwise close with the last message still in the buffer.
    if (mSocket->state() == QAbstractSocket::ConnectedState)
        mSocket->flush();
    while (mSocket->state() == QAbstractSocket::ConnectedState && mSocket->bytesToWrite() > 0
           && !deadline.hasExpired())
        mSocket->waitForBytesWritten(int(deadline.remainingTime()));
    if (mSocket->bytesToWrite() > 0)
        return false;
    // Handed to the system is not yet sent: closing with unread frames resets the connection,
    // and a reset throws away whatever the kit has not acknowledged, such as the stop frame.
    while (unacknowledgedBytes() > 0 && !deadline.hasExpired())
        QThread::msleep(1);
    return unacknowledgedBytes() == 0;
}

int TembraEvkSocket::unacknowledgedBytes() const
{
#ifdef Q_OS_LINUX
    const qintptr descriptor = mSocket->socketDescriptor();
    int queued = 0;
    if (descriptor >= 0 && ::ioctl(int(descriptor), SIOCOUTQ, &queued) == 0)
        return queued;
#endif
    return 0;
}

} // namespace libtembraqt5
