#include "transportthread.h"

#include "tembradevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tembratest {

TransportThread::TransportThread(libtembraqt5::TembraDevice *device) : mDevice(device)
{
    connect(mDevice, &libtembraqt5::TembraDevice::dataPacketReady, this, [this](const QByteArray &chunk) {
        mReceived.append(chunk);
        ++mChunks;
    });
    mDevice->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, mDevice, &QObject::deleteLater);
    mThread.start();
}

TransportThread::~TransportThread()
{
    // The transport is deleted in its thread once that finishes; an empty call first orders all
    // the test did with it before that deletion, where ThreadSanitizer can see it.
    libtembraqt5::invokeAndWait(mDevice, [] {});
    mThread.quit();
    mThread.wait();
}

void TransportThread::write(const QByteArray &bytes)
{
    libtembraqt5::TembraDevice *device = mDevice;
    run([device, bytes] { device->handleWriteRequest(bytes); });
}

void TransportThread::writeAndClose(const QByteArray &bytes)
{
    libtembraqt5::TembraDevice *device = mDevice;
    run([device, bytes] { device->handleWriteAndClose(bytes); });
}

void TransportThread::clearReceived()
{
    mReceived.clear();
    mChunks = 0;
}

bool TransportThread::waitForReceived(int count, int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (mReceived.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return mReceived.size() >= count;
}

} // namespace tembratest
