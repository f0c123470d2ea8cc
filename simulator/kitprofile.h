#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tembrasim {

// What tells one simulated kit from another: its identity registers and its frame size.
struct KitProfile
{
    QString name;
    quint8 sensorType = 0; // register BA
    quint8 moduleCode = 0; // register BB
    int payloadBytes = 0;  // one of the four frame layouts

    // The profile of this name ("80x62", "80x62-plain", "160x120", "50x50", "50x50-long");
    // false when there is none.
    static bool byName(const QString &name, KitProfile *profile);
    static QStringList names();
};

} // namespace tembrasim
