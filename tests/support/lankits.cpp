/*
 * Sets up loopback hosts for LAN-search tests: simulated kits, or a bare probe listener paired
 * with a fixed information server, each on its own address but all sharing one probe port and one
 * HTTP port. The first host binds port 0, the ports it gets are reused for every later host, and
 * settings points a finder at those ports.
 */
#include "lankits.h"

#include <QTcpSocket>
#include <QTimer>

using tembrasim::KitSimulator;
using tembrasim::SimFaults;

namespace tembratest {

FixedInfoServer::FixedInfoServer(QByteArray body, int delayMs, bool never)
    : mBody(std::move(body)), mDelayMs(delayMs), mNever(never)
{
    // Every pending connection is taken in one pass; each socket is deleted once it disconnects,
    // and closed counts those disconnections.
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++mClosed;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                mRequest += socket->readAll();
                // Bytes are gathered until the blank line that ends the request headers; after the
                // first answer, later requests on any socket are ignored.
                if (!mRequest.contains("\r\n\r\n") || mAnswered)
                    return;
                mAnswered = true;
                ++mRequests;
                // With never set, the request is counted but no reply is sent.
                if (mNever)
                    return;
                // The socket is the timer's context, so the reply is skipped if the socket is gone
                // first; after the body the server closes the connection.
                QTimer::singleShot(mDelayMs, socket, [this, socket] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(mBody.size()) + "\r\nConnection: close\r\n\r\n" + mBody);
                    socket->disconnectFromHost();
                });
            });
        }
    });
}

KitSimulator *LanKits::addKit(const QString &address, const QString &hostname, const SimFaults &faults)
{
    auto sim = std::make_unique<KitSimulator>();
    if (!sim->setProfile(QStringLiteral("80x62")))
        return nullptr;
    sim->setHostname(hostname);
    sim->setFaults(faults);
    const QHostAddress host(address);
    // The first kit passes port 0 and gets free ports; each later kit binds the same ports on its
    // own address, and a failed bind returns nullptr with the kit discarded.
    if (!sim->listenTcp(host, mProbePort) || !sim->listenHttp(host, mHttpPort))
        return nullptr;
    mProbePort = sim->tcpPort();
    mHttpPort = sim->httpPort();
    mSims.push_back(std::move(sim));
    return mSims.back().get();
}

FixedInfoServer *LanKits::addFixedHost(const QString &address, const QByteArray &body, int delayMs, bool never)
{
    auto probe = std::make_unique<QTcpServer>();
    auto info = std::make_unique<FixedInfoServer>(body, delayMs, never);
    const QHostAddress host(address);
    if (!probe->listen(host, mProbePort) || !info->listen(host, mHttpPort))
        return nullptr;
    mProbePort = probe->serverPort();
    mHttpPort = info->serverPort();
    mProbes.push_back(std::move(probe));
    mInfos.push_back(std::move(info));
    return mInfos.back().get();
}

LanKitFinder::Settings LanKits::settings(const QList<QHostAddress> &networks) const
{
    LanKitFinder::Settings settings;
    settings.networkSource = [networks] { return networks; };
    settings.probeTimeoutMs = 30000;
    settings.infoTimeoutMs = 20000;
    settings.probePort = mProbePort;
    // The template keeps %1 for the host, with the shared HTTP port fixed in it.
    settings.infoUrlTemplate = QStringLiteral("http://%1:") + QString::number(mHttpPort) + QStringLiteral("/info");
    return settings;
}

QByteArray mcuDocument(const QByteArray &mcu)
{
    // mcu is inserted as raw JSON text, not quoted, so a string must come with its own quotes.
    return "{\"wifi_config_mcu\":" + mcu + "}";
}

} // namespace tembratest
