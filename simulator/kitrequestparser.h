#pragma once

#include "serialprocessor.h"

namespace tembrasim {

// The program's receive machine, reused on the kit's side: every complete message becomes
// requestReceived instead of the program's own handling.
class KitRequestParser : public libtembraqt5::SerialProcessor
{
    Q_OBJECT

public:
    explicit KitRequestParser(QObject *parent = nullptr) : SerialProcessor(parent) {}

signals:
    void requestReceived(libtembraqt5::EvkCommand command, const QByteArray &data);

protected:
    void handleReceivedMessage(libtembraqt5::EvkCommand command, const QByteArray &data) override
    {
        emit requestReceived(command, data);
    }
};

} // namespace tembrasim
