#pragma once

#include "tembraenums.h"

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

namespace tembrasim {

// Where a message reached the simulated kit.
enum class LinkKind { TCP, PTY };

// One message the simulated kit took off the wire.
struct ReceivedMessage
{
    qint64 tNs = 0; // monotonic, since the simulator was created
    libtembraqt5::EvkCommand command = libtembraqt5::EvkCommand::WREG;
    QByteArray data;
    LinkKind link = LinkKind::TCP;

    double tMs() const { return double(tNs) / 1e6; }
};

} // namespace tembrasim

Q_DECLARE_METATYPE(tembrasim::ReceivedMessage)
