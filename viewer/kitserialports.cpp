/*
 * Lists the system's serial ports as plain entries and picks the names of those that may be a kit.
 * kitSerialPortNames reads only the entries, so it works on any list of them.
 */
#include "kitserialports.h"

#include "tembraevk.h"

#include <QSerialPortInfo>

QList<SerialPortEntry> systemSerialPorts()
{
    QList<SerialPortEntry> entries;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        SerialPortEntry entry;
        entry.portName = info.portName();
        entry.hasIdentifiers = info.hasVendorIdentifier() && info.hasProductIdentifier();
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
        // isBusy is deprecated in Qt, so that warning is silenced around this one call.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        entry.isBusy = info.isBusy();
        QT_WARNING_POP
        entries << entry;
    }
    return entries;
}

QStringList kitSerialPortNames(const QList<SerialPortEntry> &ports)
{
    QStringList names;
    for (const SerialPortEntry &port : ports) {
        if (!port.isBusy && port.hasIdentifiers
            && libtembraqt5::TembraEvk::isEvkUsbDevice(port.vendorId, port.productId))
            names << port.portName;
    }
    return names;
}
