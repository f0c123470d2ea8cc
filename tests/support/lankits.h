#pragma once

// Kits of a LAN search on loopback: simulated kits or plain listeners bound to 127.77.N.x, all on
// one probe port and one information port, and the finder settings that reach them.

#include "kitsimulator.h"
#include "lankitfinder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace tembratest {

// An information server with a fixed body, answered after a delay or never; it answers the first
// request it gets only.
class FixedInfoServer : public QTcpServer
{
public:
    FixedInfoServer(QByteArray body, int delayMs, bool never);
    int requests() const { return mRequests; }
    int closed() const { return mClosed; }

private:
    QByteArray mBody;
    int mDelayMs;
    bool mNever;
    QByteArray mRequest;
    bool mAnswered = false;
    int mRequests = 0;
    int mClosed = 0;
};

class LanKits
{
public:
    // A simulated kit at the address with the host name and the information faults.
    tembrasim::KitSimulator *addKit(const QString &address, const QString &hostname,
                                    const tembrasim::SimFaults &faults = tembrasim::SimFaults());

    // A host that accepts the probe and answers the information request with a fixed body.
    FixedInfoServer *addFixedHost(const QString &address, const QByteArray &body, int delayMs = 0, bool never = false);

    // A search of these networks that reaches the kits. The waits are long so a busy machine never
    // times out a probe or a document that did come; a loopback probe of an unused address is
    // refused at once.
    LanKitFinder::Settings settings(const QList<QHostAddress> &networks) const;

    quint16 probePort() const { return mProbePort; }
    quint16 httpPort() const { return mHttpPort; }
    const std::vector<std::unique_ptr<tembrasim::KitSimulator>> &sims() const { return mSims; }

private:
    quint16 mProbePort = 0;
    quint16 mHttpPort = 0;
    std::vector<std::unique_ptr<tembrasim::KitSimulator>> mSims;
    std::vector<std::unique_ptr<QTcpServer>> mProbes;
    std::vector<std::unique_ptr<FixedInfoServer>> mInfos;
};

// An information document whose "wifi_config_mcu" member is the given JSON text.
QByteArray mcuDocument(const QByteArray &mcu);

} // namespace tembratest
