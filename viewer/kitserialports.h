#pragma once

#include "serialportentry.h"

#include <QList>
#include <QStringList>

// The serial ports the system lists, in its order.
QList<SerialPortEntry> systemSerialPorts();

// The names of the listed ports that may be a kit, in their order: not held by another program,
// and a USB bridge that kits use.
QStringList kitSerialPortNames(const QList<SerialPortEntry> &ports);
