/*
 * Simulates a kit on the device side. It keeps one TCP client and one pseudo-terminal client, and
 * holds registers addressed 0x00 to 0xFF. Requests run from a link through handleRequest, which
 * logs them and may delay them, then processRequest, which answers and then applies register side
 * effects. Frames come from a seeded scene generator and are paced by a single-shot precise timer
 * against an absolute target on a monotonic clock. SimFaults alter replies, add noise, distort
 * frame sizes, delay requests and split writes. Changing the profile or seed rebuilds the
 * registers and the scene, so a run repeats exactly for the same seed.
 */
#include "kitsimulator.h"

#include "framelayout.h"
#include "kitinfoserver.h"
#include "kitregisters.h"
#include "messagebuilder.h"
#include "ptyendpoint.h"
#include "scenegenerator.h"
#include "serialprocessor.h"
#include "simulatorlog.h"
#include "tcplink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <poll.h>

using libtembraqt5::EvkCommand;
using libtembraqt5::EvkCommandNames;
using libtembraqt5::MessageBuilder;
using libtembraqt5::SerialProcessor;
using namespace libtembraqt5; // the kit's register names

namespace tembrasim {

namespace {
// A client that does not read gets no more frames once this many are waiting for it.
constexpr int kMaxQueuedFrames = 4;

// The checksum is computed, so the parser on the other side accepts the message.
QByteArray kitMessage(EvkCommand command, const QByteArray &data)
{
    return MessageBuilder::message(EvkCommandNames::nameOf(command), data, MessageBuilder::Checksum::COMPUTED);
}

// The client has closed its end (or reset it), though the socket may not have read that yet.
bool clientHasLeft(const QTcpSocket *socket)
{
    // A zero timeout makes poll return at once. POLLRDHUP is a Linux extension that reports a
    // peer's half close before the socket has read it.
    pollfd fd = {};
    fd.fd = int(socket->socketDescriptor());
    fd.events = POLLRDHUP;
    // A negative descriptor means the socket has none left, which counts as gone.
    return fd.fd < 0 || (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)));
}

// Reads upper-case hexadecimal pairs from data: -1 for a pair that is no number.
int hexPair(const QByteArray &data, int index)
{
    // A pair that runs past the end of data reads as -1, like one that is not hex.
    if (index + 2 > data.size())
        return -1;
    // Two characters give 0 to 255 or -1. "1F" gives 31, while "1f" gives -1 because only upper
    // case is accepted.
    return SerialProcessor::parseUpperHex(data.mid(index, 2));
}
} // namespace

KitSimulator::KitSimulator(QObject *parent)
    : QObject(parent), mDelayTimer(new QTimer(this)), mTcpServer(new QTcpServer(this)),
      mInfoServer(new KitInfoServer(this)), mFrameTimer(new QTimer(this))
{
    libtembraqt5::initializeEnumNames();
    // Registered so that queued connections and signal spies can copy the message type.
    qRegisterMetaType<ReceivedMessage>("tembrasim::ReceivedMessage"); // for spies and queued receivers
    // The one monotonic time base for request timestamps, delay deadlines and frame targets.
    mClock.start();
    mDelayTimer->setSingleShot(true);
    mDelayTimer->setTimerType(Qt::PreciseTimer);
    connect(mDelayTimer, &QTimer::timeout, this, &KitSimulator::handleDelayedRequests);
    mFrameTimer->setSingleShot(true);
    mFrameTimer->setTimerType(Qt::PreciseTimer);
    connect(mFrameTimer, &QTimer::timeout, this, &KitSimulator::handleFrameTimer);
    connect(mTcpServer, &QTcpServer::newConnection, this, &KitSimulator::handleNewTcpConnection);
    KitProfile profile;
    // "80x62" is in the profile table, so this lookup succeeds.
    KitProfile::byName(QStringLiteral("80x62"), &profile);
    setProfile(profile);
}

KitSimulator::~KitSimulator()
{
    close();
}

bool KitSimulator::setProfile(const QString &name)
{
    KitProfile profile;
    if (!KitProfile::byName(name, &profile))
        return false;
    setProfile(profile);
    return true;
}

void KitSimulator::setProfile(const KitProfile &profile)
{
    // The order matters. The registers are reset from the new profile, then setSeed rebuilds the
    // scene for the new payload size, and only then is streaming reconsidered against the reset
    // capture register.
    mProfile = profile;
    resetRegisters();
    setSeed(mSeed);
    updateStreaming();
}

void KitSimulator::resetRegisters()
{
    // Every register not set below reads 0.
    mRegisters.fill(0);
    mRegisters[kRegisterSensorType] = mProfile.sensorType;
    mRegisters[kRegisterModuleCode] = mProfile.moduleCode;
    for (int i = 0; i < kSerialNumberBytes; ++i)
        mRegisters[kRegisterSerialFirst + i] = quint8(i + 1); // serial number 010203040506
    mRegisters[kRegisterFirmwareHigh] = 0x21;                // firmware 2.1.5
    mRegisters[kRegisterFirmwareLow] = 0x05;
    mRegisters[kRegisterGain] = kGainAuto;
    mRegisters[kRegisterEmissivity] = 0x61; // 97 %
    mRegisters[kRegisterSensitivity] = 0x64; // 1.00
    mRegisters[kRegisterTempOffset] = quint8(offsetByteOfTenths(-10));
    mRegisters[kRegisterOtf] = 0x00;
    mRegisters[kRegisterCapture] = kCaptureStop;
    mRegisters[kRegisterFpsDivider] = 0x01;
}

void KitSimulator::setFps(double fps)
{
    // Beyond the range the frame period overflows or the timer's whole milliseconds lose it.
    mFps = std::isfinite(fps) && fps > 0 ? qBound(kMinFps, fps, kMaxFps) : 30;
    updateStreaming();
}

void KitSimulator::setSeed(quint32 seed)
{
    mSeed = seed;
    // The same seed gives the same noise, the same garbage bytes and the same scene.
    mRandom.seed(seed);
    const libtembraqt5::FrameLayout *layout = libtembraqt5::frameLayoutForPayloadSize(mProfile.payloadBytes);
    // Checked only in debug builds. Every profile's payloadBytes must name a known layout.
    Q_ASSERT(layout);
    mScene = std::make_unique<SceneGenerator>(*layout, seed);
    // Restarts the frame numbering that the badFrameSize fault pattern counts on.
    mFramesMade = 0;
    if (mTcpLink)
        mTcpLink->setSplitWrites(mFaults.split, seed + 1);
    if (mPty)
        mPty->setSplitWrites(mFaults.split, seed + 2);
}

void KitSimulator::setFaults(const SimFaults &faults)
{
    mFaults = faults;
    mInfoServer->setFaults(faults);
    if (mTcpLink)
        mTcpLink->setSplitWrites(mFaults.split, mSeed + 1);
    if (mPty)
        mPty->setSplitWrites(mFaults.split, mSeed + 2);
}

void KitSimulator::setHostname(const QString &hostname)
{
    mInfoServer->setHostname(hostname);
}

bool KitSimulator::listenTcp(const QHostAddress &address, quint16 port)
{
    // Closing first lets a second call listen on another address or port.
    mTcpServer->close();
    return mTcpServer->listen(address, port);
}

QHostAddress KitSimulator::tcpAddress() const
{
    return mTcpServer->serverAddress();
}

quint16 KitSimulator::tcpPort() const
{
    return mTcpServer->serverPort();
}

QString KitSimulator::tcpErrorString() const
{
    return mTcpServer->errorString();
}

void KitSimulator::dropDelayed(SimLink *link)
{
    for (auto it = mDelayed.begin(); it != mDelayed.end();)
        it = (it->link == link) ? mDelayed.erase(it) : it + 1;
}

QString KitSimulator::hostPortText(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString KitSimulator::tcpHostPort() const
{
    return hostPortText(tcpAddress(), tcpPort());
}

bool KitSimulator::openPty(const QString &linkPath, QString *error)
{
    // The queue must forget the old pty before it is deleted, or pending entries would point at a
    // freed link.
    dropDelayed(mPty);
    delete mPty;
    mPty = new PtyEndpoint(this);
    // On failure no pty is kept, and ptyDevicePath returns an empty string.
    if (!mPty->open(linkPath, error)) {
        delete mPty;
        mPty = nullptr;
        return false;
    }
    mPty->setSplitWrites(mFaults.split, mSeed + 2);
    // Every raw byte received is kept, including bytes that make no message.
    connect(mPty, &SimLink::bytesReceived, this, [this](const QByteArray &bytes) { mReceivedBytes += bytes; });
    connect(mPty, &SimLink::requestReceived, this,
            [this](EvkCommand command, const QByteArray &data) { handleRequest(mPty, command, data); });
    connect(mPty, &PtyEndpoint::clientOpened, this, [this] {
        updateStreaming();
        emit ptyClientOpened();
    });
    connect(mPty, &PtyEndpoint::clientClosed, this, [this] {
        // What the client asked for but was not answered yet is not answered to the next one.
        dropDelayed(mPty);
        updateStreaming();
        emit ptyClientClosed();
    });
    updateStreaming();
    return true;
}

QString KitSimulator::ptyDevicePath() const
{
    return mPty ? mPty->devicePath() : QString();
}

bool KitSimulator::listenHttp(const QHostAddress &address, quint16 port)
{
    mInfoServer->close();
    return mInfoServer->listen(address, port);
}

QHostAddress KitSimulator::httpAddress() const
{
    return mInfoServer->serverAddress();
}

quint16 KitSimulator::httpPort() const
{
    return mInfoServer->serverPort();
}

int KitSimulator::httpRequestCount() const
{
    return mInfoServer->requestCount();
}

void KitSimulator::close()
{
    mFrameTimer->stop();
    mDelayTimer->stop();
    mDelayed.clear();
    mTcpServer->close();
    delete mTcpLink;
    mTcpLink = nullptr;
    delete mPty;
    mPty = nullptr;
    mInfoServer->close();
}

bool KitSimulator::hasTcpClient() const
{
    return mTcpLink && mTcpLink->isClientConnected();
}

bool KitSimulator::hasPtyClient() const
{
    return mPty && mPty->isClientConnected();
}

void KitSimulator::disconnectTcpClient()
{
    if (mTcpLink)
        mTcpLink->socket()->abort();
}

// Takes at most one TCP client at a time. It is called again from handleTcpDisconnected, so a
// client that waited is served once the old one is gone.
void KitSimulator::handleNewTcpConnection()
{
    if (mTcpLink) {
        // A client that has just left is still being taken down: whoever came next is served
        // once it is gone (handleTcpDisconnected), as a viewer that reconnects expects.
        if (!mTcpLink->isClientConnected() || clientHasLeft(mTcpLink->socket()))
            return;
        refuseTcpClients();
        return;
    }
    if (!mTcpServer->hasPendingConnections())
        return;
    QTcpSocket *socket = mTcpServer->nextPendingConnection();
    mTcpLink = new TcpLink(socket, this);
    mTcpLink->setSplitWrites(mFaults.split, mSeed + 1);
    TcpLink *link = mTcpLink;
    connect(link, &SimLink::bytesReceived, this, [this](const QByteArray &bytes) { mReceivedBytes += bytes; });
    connect(link, &SimLink::requestReceived, this,
            [this, link](EvkCommand command, const QByteArray &data) { handleRequest(link, command, data); });
    // Queued, so handleTcpDisconnected runs from the event loop after the signal's emitter
    // returns.
    connect(link, &TcpLink::disconnected, this, &KitSimulator::handleTcpDisconnected, Qt::QueuedConnection);
    // Reads bytes that arrived before the connections above were made.
    link->readPending();
    updateStreaming();
    emit tcpClientConnected();
    // A client that closed before the signals were connected would never emit disconnected. The
    // queued call tidies it up instead.
    if (socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &KitSimulator::handleTcpDisconnected, Qt::QueuedConnection);
    else
        refuseTcpClients(); // any that came in the same breath
}

void KitSimulator::refuseTcpClients()
{
    // A kit has one client: a second one that waited unserved would look connected forever.
    const QString served = hostPortText(mTcpLink->socket()->peerAddress(), mTcpLink->socket()->peerPort());
    while (mTcpServer->hasPendingConnections()) {
        QTcpSocket *socket = mTcpServer->nextPendingConnection();
        qCWarning(lcSimulator).noquote()
            << QStringLiteral("[KitSimulator::refuseTcpClients] Refused TCP client %1: %2 is connected.")
                   .arg(hostPortText(socket->peerAddress(), socket->peerPort()), served);
        socket->abort();
        socket->deleteLater();
    }
}

void KitSimulator::handleTcpDisconnected()
{
    // A queued call whose link is already gone, or whose client is still connected, does nothing.
    if (!mTcpLink || mTcpLink->isClientConnected())
        return;
    TcpLink *gone = mTcpLink;
    mTcpLink = nullptr;
    // Drops the link's pending requests before the link is deleted.
    dropDelayed(gone);
    gone->deleteLater();
    updateStreaming();
    emit tcpClientDisconnected();
    // Serves any connection that waited in the server's queue.
    handleNewTcpConnection();
}

QList<SimLink *> KitSimulator::connectedLinks() const
{
    QList<SimLink *> links;
    // Only links with a live client take part, so a pty whose client closed gets no frames.
    if (hasTcpClient())
        links << mTcpLink;
    if (hasPtyClient())
        links << mPty;
    return links;
}

QVector<ReceivedMessage> KitSimulator::receivedMessages(EvkCommand command) const
{
    QVector<ReceivedMessage> out;
    for (const ReceivedMessage &m : mReceived) {
        if (m.command == command)
            out << m;
    }
    return out;
}

void KitSimulator::handleRequest(SimLink *link, EvkCommand command, const QByteArray &data)
{
    ReceivedMessage message;
    message.tNs = mClock.nsecsElapsed();
    message.command = command;
    message.data = data;
    message.link = link->kind();
    mReceived << message;
    emit messageReceived(message);

    // Once anything is waiting, later requests queue behind it even if slowMs is now 0, keeping
    // arrival order. With slowMs = 50 a request is due 50,000,000 ns after it arrived.
    if (mFaults.slowMs > 0 || !mDelayed.empty()) {
        mDelayed.push_back({message.tNs + qint64(mFaults.slowMs) * 1000000, link, command, data});
        // With no timer running, the queue is run at once, to process due requests or to start the
        // timer for the head.
        if (!mDelayTimer->isActive())
            handleDelayedRequests();
        return;
    }
    processRequest(link, command, data);
}

void KitSimulator::handleDelayedRequests()
{
    // One queue with one timer keeps the requests in arrival order.
    while (!mDelayed.empty()) {
        const qint64 now = mClock.nsecsElapsed();
        const PendingRequest &head = mDelayed.front();
        if (head.dueNs > now) {
            // Rounds up to whole milliseconds so the timer never fires early. 1,200,001 ns left
            // becomes 2 ms.
            mDelayTimer->start(int((head.dueNs - now + 999999) / 1000000));
            return;
        }
        // Copied before pop_front, which would leave `head` dangling.
        const PendingRequest request = head;
        mDelayed.pop_front();
        processRequest(request.link, request.command, request.data);
    }
}

void KitSimulator::processRequest(SimLink *link, EvkCommand command, const QByteArray &data)
{
    switch (command) {
    case EvkCommand::WREG: {
        // Data is "AAVV": address and value as hex pairs. "3A01" writes 0x01 to register 0x3A. The
        // reply echoes data even when it is invalid.
        const int address = hexPair(data, 0);
        const int value = hexPair(data, 2);
        const bool valid = address >= 0 && value >= 0;
        if (valid)
            mRegisters[address] = quint8(value);
        reply(link, EvkCommand::WREG, data);
        if (valid)
            applyRegister(address); // after the reply, so a single frame follows its acknowledgement
        break;
    }
    case EvkCommand::RREG: {
        const int address = hexPair(data, 0);
        // An address that is not hex reads back as 00.
        QByteArray value = MessageBuilder::hexByte(address >= 0 ? mRegisters[address] : 0);
        // Cuts off the last hex digit so the client gets a malformed value.
        if (mFaults.shortReplies)
            value.chop(1);
        reply(link, EvkCommand::RREG, value);
        break;
    }
    case EvkCommand::RRSE: {
        QByteArray out;
        // Each two-character address is answered as that address followed by its value, until the
        // list-end marker. Two addresses give four pairs. A pair that is not hex is echoed with
        // value 00.
        for (int i = 0; i + 2 <= data.size(); i += 2) {
            const int address = hexPair(data, i);
            if (address == kRegisterListEnd)
                break;
            out += data.mid(i, 2) + MessageBuilder::hexByte(address >= 0 ? mRegisters[address] : 0);
        }
        if (mFaults.shortReplies)
            out.chop(1);
        reply(link, EvkCommand::RRSE, out);
        break;
    }
    case EvkCommand::WRSE: {
        QVector<int> written;
        // Data is a run of four-character address-and-value groups. Invalid groups are skipped
        // without ending the list. The registers written are applied after the reply, in the order
        // they were written.
        for (int i = 0; i + 4 <= data.size(); i += 4) {
            const int address = hexPair(data, i);
            const int value = hexPair(data, i + 2);
            if (address == kRegisterListEnd)
                break;
            if (address < 0 || value < 0)
                continue;
            mRegisters[address] = quint8(value);
            written << address;
        }
        reply(link, EvkCommand::WRSE, data);
        for (const int address : written)
            applyRegister(address);
        break;
    }
    default:
        break; // taken note of, nothing more
    }
}

void KitSimulator::applyRegister(int address)
{
    // A single-capture write sends one frame and returns the register to stop. The check below
    // then recomputes streaming.
    if (address == kRegisterCapture && mRegisters[kRegisterCapture] == kCaptureSingle) {
        sendFrames(1);
        mRegisters[kRegisterCapture] = kCaptureStop;
    }
    if (address == kRegisterCapture || address == kRegisterFpsDivider)
        updateStreaming();
}

void KitSimulator::setRegisterValue(int address, int value)
{
    // Out-of-range addresses are ignored. The value keeps only its low 8 bits, so 0x1FF stores
    // 0xFF.
    if (address < 0 || address > 0xFF)
        return;
    mRegisters[address] = quint8(value);
    applyRegister(address);
}

int KitSimulator::registerValue(int address) const
{
    return (address >= 0 && address <= 0xFF) ? mRegisters[address] : -1;
}

int KitSimulator::divider() const
{
    // A divider register of 0 counts as 1, so the frame period is never zero.
    return qMax(1, int(mRegisters[kRegisterFpsDivider]));
}

double KitSimulator::framePeriodMs() const
{
    // At 30 fps with divider 2 the period is 1000 * 2 / 30 ≈ 66.7 ms.
    return 1000.0 * divider() / mFps;
}

bool KitSimulator::isStreaming() const
{
    return mRegisters[kRegisterCapture] == kCaptureContinuous;
}

void KitSimulator::reply(SimLink *link, EvkCommand command, const QByteArray &data)
{
    // Silences register answers only. Frames are still sent.
    if (mFaults.silent)
        return;
    // A bare-frame kit sends nothing but frames over TCP.
    if (mFaults.bare && link->kind() == LinkKind::TCP)
        return;
    sendMessage(link, kitMessage(command, data));
}

void KitSimulator::sendMessage(SimLink *link, const QByteArray &message)
{
    if (!link->isClientConnected())
        return;
    // Half the time, 1 to 16 random bytes go in front of the message.
    if (mFaults.garbage && std::uniform_int_distribution<int>(0, 1)(mRandom)) {
        QByteArray noise(std::uniform_int_distribution<int>(1, 16)(mRandom), '\0');
        for (char &c : noise) {
            do
                c = char(std::uniform_int_distribution<int>(0, 255)(mRandom));
            while (c == '#'); // a '#' would open a message and swallow the next one
        }
        link->send(noise + message);
        return;
    }
    link->send(message);
}

void KitSimulator::sendFrames(int count)
{
    for (int i = 0; i < count; ++i)
        sendFrame();
}

QByteArray KitSimulator::nextFramePayload()
{
    QByteArray payload = mScene->nextPayload();
    // Counts frames made, sent or not, and drives the badFrameSize pattern.
    const int n = mFramesMade++;
    // Every fourth frame is distorted, alternating between two forms. Frame 3 loses 2 bytes, frame
    // 7 gains 6 zero bytes, frame 11 loses 2 again, and so on.
    if (mFaults.badFrameSize && n % 4 == 3) {
        if ((n / 4) % 2)
            payload.append(QByteArray(6, '\0'));
        else
            payload.chop(2);
    }
    return payload;
}

void KitSimulator::sendFrame()
{
    const QList<SimLink *> links = connectedLinks();
    if (links.isEmpty())
        return;
    const QByteArray payload = nextFramePayload();
    const QByteArray framed = kitMessage(EvkCommand::GFRA, payload);
    bool sent = false;
    for (SimLink *link : links) {
        if (link->pendingBytes() > qint64(kMaxQueuedFrames) * framed.size())
            continue; // the client does not keep up: a kit drops frames too
        if (mFaults.bare && link->kind() == LinkKind::TCP)
            link->send(payload.mid(mScene->layout().headerOffset));
        else
            sendMessage(link, framed);
        sent = true;
    }
    if (sent) {
        ++mFramesSent;
        // Reports the number of the frame just made. It is emitted only if at least one link took
        // that frame.
        emit frameSent(mFramesMade - 1);
    }
}

void KitSimulator::sendSmartDeviceMessage(EvkCommand command, int cmd, int value)
{
    // cmd and value are masked to their low 8 bits and sent as two hex pairs.
    const QByteArray message = kitMessage(command, MessageBuilder::hexByte(cmd & 0xFF) + MessageBuilder::hexByte(value & 0xFF));
    for (SimLink *link : connectedLinks())
        sendMessage(link, message);
}

void KitSimulator::sendBytes(const QByteArray &bytes)
{
    // Raw bytes bypass every fault, including garbage and silence.
    for (SimLink *link : connectedLinks())
        link->send(bytes);
}

void KitSimulator::updateStreaming()
{
    const bool run = isStreaming() && !connectedLinks().isEmpty();
    if (!run) {
        mFrameTimer->stop();
        return;
    }
    const qint64 period = qint64(framePeriodMs() * 1e6);
    const qint64 now = mClock.nsecsElapsed();
    // The current schedule stands unless the timer is idle or the target lies more than one period
    // away. For example, after the rate rises from 10 to 50 fps, a target 80 ms out is pulled in
    // to 20 ms.
    if (!mFrameTimer->isActive() || mNextFrameNs > now + period)
        mNextFrameNs = now + period;
    // Whole milliseconds, truncated. A target already past starts the timer at 0.
    mFrameTimer->start(int(qMax<qint64>(0, (mNextFrameNs - now) / 1000000)));
}

void KitSimulator::handleFrameTimer()
{
    if (!isStreaming() || connectedLinks().isEmpty())
        return;
    sendFrame();
    const qint64 period = qint64(framePeriodMs() * 1e6);
    const qint64 now = mClock.nsecsElapsed();
    // Advancing from the last target, not from now, keeps timer latency from building up as drift.
    mNextFrameNs += period;
    // If the target is more than one period behind, it is reset to now. The next frame then goes
    // out at once, but missed frames are not sent.
    if (mNextFrameNs < now - period)
        mNextFrameNs = now; // fell behind (a loaded machine): no burst to catch up
    mFrameTimer->start(int(qMax<qint64>(0, (mNextFrameNs - now) / 1000000)));
}

} // namespace tembrasim
