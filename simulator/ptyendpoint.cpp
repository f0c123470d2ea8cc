#include "ptyendpoint.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tembrasim {

namespace {
constexpr int kHangUpPollMs = 20;
}

PtyEndpoint::PtyEndpoint(QObject *parent) : SimLink(LinkKind::PTY, parent) {}

PtyEndpoint::~PtyEndpoint()
{
    close();
}

bool PtyEndpoint::open(const QString &linkPath, QString *error)
{
    close();
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    char name[256] = {};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        ::close(slave);
        return false;
    }
    mMaster = master;
    applyRawMode();
    // Keep no slave open ourselves, or the client's close would never show as a hang-up.
    ::close(slave);
    ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
    ::fcntl(mMaster, F_SETFD, FD_CLOEXEC);
    mDevicePath = QString::fromLocal8Bit(name);

    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        // Replace a stale link from an earlier run, never anything else that lives there.
        struct stat st;
        if (::lstat(link.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                if (error)
                    *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
                close();
                return false;
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            close();
            return false;
        }
        mLinkPath = linkPath;
    }

    mReadNotifier = new QSocketNotifier(mMaster, QSocketNotifier::Read, this);
    connect(mReadNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::handleReadable);
    mReadNotifier->setEnabled(false);
    mWriteNotifier = new QSocketNotifier(mMaster, QSocketNotifier::Write, this);
    connect(mWriteNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::handleWritable);
    mWriteNotifier->setEnabled(false);
    mHangUpTimer = new QTimer(this);
    mHangUpTimer->setInterval(kHangUpPollMs);
    connect(mHangUpTimer, &QTimer::timeout, this, &PtyEndpoint::checkHangUp);
    mHangUpTimer->start();
    checkHangUp();
    return true;
}

void PtyEndpoint::close()
{
    delete mReadNotifier;
    mReadNotifier = nullptr;
    delete mWriteNotifier;
    mWriteNotifier = nullptr;
    delete mHangUpTimer;
    mHangUpTimer = nullptr;
    if (!mLinkPath.isEmpty()) {
        // Remove the link only while it still leads to our device (another run may own it now).
        const QByteArray link = QFile::encodeName(mLinkPath);
        char target[256] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLocal8Bit(target, int(n)) == mDevicePath)
            ::unlink(link.constData());
        mLinkPath.clear();
    }
    if (mMaster >= 0) {
        ::close(mMaster);
        mMaster = -1;
    }
    mDevicePath.clear();
    mClientOpen = false;
    clearOutput();
}

void PtyEndpoint::applyRawMode()
{
    termios tio;
    if (::tcgetattr(mMaster, &tio) != 0)
        return;
    ::cfmakeraw(&tio);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(mMaster, TCSANOW, &tio);
}

void PtyEndpoint::checkHangUp()
{
    if (mMaster < 0)
        return;
    pollfd p{mMaster, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    const bool hungUp = (p.revents & POLLHUP) != 0;
    if (hungUp && !mClientOpen && (p.revents & POLLIN) != 0) {
        // A client opened, wrote and closed between two looks. Its session is served now, so
        // that what it sent is taken and answered into the void, not left to greet the next one.
        setClientOpen(true);
    }
    if (hungUp && mClientOpen) {
        // Take what the client wrote before it closed.
        handleReadable();
        setClientOpen(false);
    } else if (!hungUp && !mClientOpen) {
        setClientOpen(true);
    }
}

void PtyEndpoint::setClientOpen(bool open)
{
    if (mClientOpen == open)
        return;
    mClientOpen = open;
    // While hung up the master polls readable for ever; read only while a client is there.
    mReadNotifier->setEnabled(open);
    if (open) {
        applyRawMode(); // a client may have left the line in another mode
        emit clientOpened();
        pump();
    } else {
        // Writes would queue in the terminal for whoever opens it next: drop them instead.
        mWriteNotifier->setEnabled(false);
        clearOutput();
        discardStaleInput();
        emit clientClosed();
    }
}

void PtyEndpoint::discardStaleInput()
{
    // What reached the terminal before the hang-up was seen would greet the next client as
    // half a message. Flushing the master does not reach the slave's input queue, so flush it
    // from a short-lived slave descriptor of our own.
    ::tcflush(mMaster, TCIOFLUSH);
    const int slave = ::open(QFile::encodeName(mDevicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return;
    ::tcflush(slave, TCIOFLUSH);
    ::close(slave);
    // Our own open and close must not count as a client.
    char buffer[4096];
    while (::read(mMaster, buffer, sizeof buffer) > 0) {
    }
}

void PtyEndpoint::handleReadable()
{
    char buffer[16384];
    while (mMaster >= 0) {
        const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
        if (n > 0) {
            handleBytesReceived(QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO (or end of file): no client holds the device open any more.
        if (mClientOpen)
            setClientOpen(false);
        return;
    }
}

void PtyEndpoint::handleWritable()
{
    mWriteNotifier->setEnabled(false);
    pump();
}

qint64 PtyEndpoint::writeToDevice(const char *data, qint64 size)
{
    if (mMaster < 0 || !mClientOpen)
        return -1;
    while (true) {
        const ssize_t n = ::write(mMaster, data, size_t(size));
        if (n >= 0) {
            if (n < size)
                mWriteNotifier->setEnabled(true);
            return n;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            mWriteNotifier->setEnabled(true);
            return 0;
        }
        return -1;
    }
}

} // namespace tembrasim
