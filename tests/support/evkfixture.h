#pragma once

// Helpers shared by the controller tests: pacing ticks driven by hand, and a real TCP peer on
// loopback for tests that need an attached transport but no kit behaviour.

#include "loopbacksocket.h"
#include "tembraevk.h"
#include "tembraevksocket.h"

#include <QHostAddress>
#include <QList>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace tembratest {

using namespace libtembraqt5;

// One pacing tick, as the 500 ms timer would run it.
inline void tick(TembraEvk &evk)
{
    evk.commandPacer().tick();
}

// Everything still queued, in order: acknowledges every frame at once so each goes out on the next tick.
inline QList<QByteArray> drain(TembraEvk &evk)
{
    QSignalSpy spy(&evk, &TembraEvk::_writeRequestReady);
    int sent = -1;
    while (sent != spy.count()) {
        sent = spy.count();
        evk.receiveDataPacketReady();
        tick(evk);
    }
    QList<QByteArray> frames;
    for (const QList<QVariant> &args : spy)
        frames << args.at(0).toByteArray();
    return frames;
}

// While it lives, each queued frame goes out as soon as the kit has answered the one before, not
// on the pacer's next tick: the order and the wait for every reply stay, the idle ticks go.
class PromptPacing
{
public:
    explicit PromptPacing(CommandPacer &pacer)
    {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, &pacer, [&pacer] {
            if (pacer.isReadyToSend())
                pacer.tick();
        });
        mTimer.start();
    }

private:
    QTimer mTimer;
};

inline QList<QByteArray> framesOf(const QSignalSpy &spy)
{
    QList<QByteArray> frames;
    for (const QList<QVariant> &args : spy)
        frames << args.at(0).toByteArray();
    return frames;
}

inline bool anyWorkerRunning(const TembraEvk &evk)
{
    const QList<QThread *> threads = evk.findChildren<QThread *>();
    for (const QThread *thread : threads) {
        if (thread->isRunning())
            return true;
    }
    return false;
}

enum class Board { NONE, ORDINARY, QUARVEL, VANTREL };

// A listening socket on 127.0.0.1 that accepts connections (the kernel completes them) and never answers.
class LoopbackPeer
{
public:
    LoopbackPeer() { mServer.listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return mServer.serverPort(); }
    QString portName() const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()); }

    // Attaches a TCP transport with the board flags set; false for Board::NONE.
    bool attach(TembraEvk &evk, Board board)
    {
        if (board == Board::NONE)
            return false;
        TembraEvkSocket *socket = loopbackSocket(port(), true);
        socket->setBoardFlags(board == Board::QUARVEL, board == Board::VANTREL);
        if (!evk.connectDevice(socket)) {
            delete socket;
            return false;
        }
        return true;
    }

private:
    QTcpServer mServer;
};

} // namespace tembratest

Q_DECLARE_METATYPE(tembratest::Board)
