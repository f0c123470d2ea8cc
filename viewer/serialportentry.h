#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One serial port as the system lists it, with what the kit panel (TembraEvkViewerWidget) needs
// to decide whether it may be a kit.
struct SerialPortEntry
{
    QString portName;
    bool hasIdentifiers = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool isBusy = false;
};

Q_DECLARE_METATYPE(SerialPortEntry)
