#pragma once

#include "invokeandwait.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace libtembraqt5 {
class TembraDevice;
}

namespace tembratest {

// Runs a transport (a TembraDevice) in a worker thread of its own, as the controller (TembraEvk)
// does: the transport is
// moved there, deleted when the thread finishes, and every chunk it emits is collected in the
// test's thread through a queued connection.
class TransportThread : public QObject
{
public:
    explicit TransportThread(libtembraqt5::TembraDevice *device);
    ~TransportThread() override;  // quits and waits; the transport is deleted with the thread

    libtembraqt5::TembraDevice *device() const { return mDevice; }

    // Runs `call` in the transport's thread and waits for it.
    template <typename Call>
    void run(Call call)
    {
        libtembraqt5::invokeAndWait(mDevice, call);
    }

    void write(const QByteArray &bytes);          // handleWriteRequest in the transport's thread
    void writeAndClose(const QByteArray &bytes);  // handleWriteAndClose, waited for

    QByteArray received() const { return mReceived; }
    int chunks() const { return mChunks; }
    void clearReceived();

    // Keeps the test's event loop running until `count` bytes were received or `msecs` passed.
    bool waitForReceived(int count, int msecs = 30000);

private:
    libtembraqt5::TembraDevice *mDevice;
    QThread mThread;
    QByteArray mReceived;
    int mChunks = 0;
};

} // namespace tembratest
