#include "portscanner.h"

#include "invokeandwait.h"

#include <QNetworkProxy>
#include <QTcpSocket>

portscanner::portscanner(QObject *parent) : QObject(parent)
{
    mThread.start(QThread::InheritPriority);
    mThread.setPriority(QThread::TimeCriticalPriority);
    moveToThread(&mThread);
}

portscanner::~portscanner()
{
    stop();
}

void portscanner::setIpPrefix(QString prefix)
{
    mPrefix = prefix;
}

void portscanner::setStartAddress(int start)
{
    mStart = start;
}

void portscanner::setPort(quint16 port)
{
    mPort = port;
}

void portscanner::stop()
{
    mStopping = true;
    // Waits for a run to end through a hand-off ThreadSanitizer sees; it does not see the join.
    if (mThread.isRunning())
        libtembraqt5::invokeAndWait(this, [] {});
    mThread.quit();
    mThread.wait();
}

void portscanner::beginToScanner()
{
    scanHosts(mPrefix, mStart, mPort, mTimeout);
}

void portscanner::scanHosts(QString prefix, int start, quint16 port, int timeoutMs)
{
    // One socket per probe, aborted as soon as it has answered, so no kit is left holding a
    // connection between searches.
    for (int n = start; n < start + mCount && n <= 255 && !mStopping; ++n) {
        const QString address = QStringLiteral("%1.%2").arg(prefix).arg(n);
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        const bool connected = socket.waitForConnected(timeoutMs);
        socket.abort();
        if (connected)
            emit hostIsConnected(address);
    }
    emit threadScanCompleted();
}
