/*
 * Wraps a POSIX pseudo-terminal pair so that a test can play the part of a serial device. The
 * constructor opens the pair raw at 115200 baud. write and read work on the non-blocking master
 * end and keep the Qt event loop turning so the code under test runs meanwhile. The destructor
 * closes both ends. A failed openpty leaves both descriptors at -1, and then every write and read
 * returns at once.
 */
#include "pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tembratest {

PseudoTerminal::PseudoTerminal()
{
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    char name[256] = {};
    if (openpty(&mMaster, &mDevice, name, &raw, nullptr) != 0) {
        mMaster = mDevice = -1;
        return;
    }
    mDevicePath = QString::fromLocal8Bit(name);
    // A non-blocking master lets write see EAGAIN on a full buffer and loop, instead of blocking
    // the very thread whose events must drain that buffer.
    fcntl(mMaster, F_SETFL, fcntl(mMaster, F_GETFL) | O_NONBLOCK);
    fcntl(mMaster, F_SETFD, FD_CLOEXEC);
    // Close-on-exec keeps both descriptors out of any child process the test starts.
    fcntl(mDevice, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    closeDevice();
    hangUp();
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(30000);
    while (mMaster >= 0 && done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(mMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // The other end drains the terminal buffer only while its event loop runs.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // A timeout or a closed master part-way through leaves done short, so the result is false.
    return done == bytes.size();
}

QByteArray PseudoTerminal::read(int count, int msecs)
{
    QByteArray out;
    QDeadlineTimer deadline(msecs);
    while (mMaster >= 0 && (count < 0 || out.size() < count) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd pfd{mMaster, POLLIN, 0};
        // poll waits at most 5 ms, so the deadline and the event processing are checked often.
        if (poll(&pfd, 1, 5) <= 0 || !(pfd.revents & POLLIN))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, int(n));
    }
    return out;
}

void PseudoTerminal::closeDevice()
{
    if (mDevice >= 0)
        ::close(mDevice);
    mDevice = -1;
}

void PseudoTerminal::hangUp()
{
    if (mMaster >= 0)
        ::close(mMaster);
    mMaster = -1;
}

} // namespace tembratest
