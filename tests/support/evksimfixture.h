#pragma once

// The simulated kit for the controller's end-to-end tests, reachable over TCP on loopback and
// over a pseudo-terminal.

#include "evkfixture.h"
#include "kitsimulator.h"
#include "tembraevkport.h"

#include <QVector>

#include <memory>

namespace tembratest {

enum class Link { TCP, PTY };

class SimulatedKit
{
public:
    // Starts a kit of the given profile; check ok() afterwards.
    explicit SimulatedKit(const QString &profile)
    {
        mOk = mSim.setProfile(profile) && mSim.listenTcp(QHostAddress(QHostAddress::LocalHost), 0)
              && mSim.openPty(QString(), &mError);
    }

    bool ok() const { return mOk; }
    QString error() const { return mError; }
    tembrasim::KitSimulator &sim() { return mSim; }

    // A new transport to this kit, not yet opened.
    TembraDevice *transport(Link link) const
    {
        if (link == Link::TCP)
            return loopbackSocket(mSim.tcpPort(), true); // the simulator frames its messages
        auto *port = new TembraEvkPort;
        port->setPortName(mSim.ptyDevicePath());
        return port;
    }

    // Connects the controller; the attached transport (alive until the disconnection), or nullptr.
    TembraDevice *connect(TembraEvk &evk, Link link) const
    {
        TembraDevice *device = transport(link);
        if (evk.connectDevice(device))
            return device;
        delete device;
        return nullptr;
    }

    // The kit's WREG messages for one register, in arrival order.
    QVector<tembrasim::ReceivedMessage> writesTo(const QByteArray &address) const
    {
        QVector<tembrasim::ReceivedMessage> found;
        const QVector<tembrasim::ReceivedMessage> all = mSim.receivedMessages(EvkCommand::WREG);
        for (const tembrasim::ReceivedMessage &m : all) {
            if (m.data.startsWith(address))
                found << m;
        }
        return found;
    }

private:
    tembrasim::KitSimulator mSim;
    QString mError;
    bool mOk = false;
};

} // namespace tembratest

Q_DECLARE_METATYPE(tembratest::Link)
