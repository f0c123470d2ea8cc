/*
 * Turns a comma-separated fault list into a SimFaults value, all or nothing: each entry is
 * trimmed, empty entries are skipped, and the first entry that is unknown or out of range ends
 * parsing with false.
 */
#include "simfaults.h"

#include <QStringList>

namespace tembrasim {

bool SimFaults::parse(const QString &list, SimFaults *faults, QString *error)
{
    // Filled in a local copy so that *faults stays untouched when any entry fails.
    SimFaults f;
    // SkipEmptyParts accepts "silent,,split"; an empty list returns true with every default.
    const QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        bool ok = true;
        if (entry == QLatin1String("silent"))
            f.silent = true;
        else if (entry.startsWith(QLatin1String("slow:"))) {
            // mid(5) drops "slow:", so "slow:200" gives 200 while "slow:" or "slow:x" fails toInt;
            // a repeated slow entry keeps the last value.
            f.slowMs = entry.mid(5).toInt(&ok);
            ok = ok && f.slowMs >= 0 && f.slowMs <= kMaxSlowMs;
        } else if (entry == QLatin1String("short-replies"))
            f.shortReplies = true;
        else if (entry == QLatin1String("bad-frame-size"))
            f.badFrameSize = true;
        else if (entry == QLatin1String("garbage"))
            f.garbage = true;
        else if (entry == QLatin1String("split"))
            f.split = true;
        else if (entry == QLatin1String("bare"))
            f.bare = true;
        else if (entry == QLatin1String("http-stall"))
            f.httpStall = true;
        else if (entry == QLatin1String("http-badjson"))
            f.httpBadJson = true;
        else if (entry == QLatin1String("http-huge"))
            f.httpHuge = true;
        else
            ok = false;
        if (!ok) {
            if (error)
                *error = entry;
            return false;
        }
    }
    if (faults)
        *faults = f;
    return true;
}

} // namespace tembrasim
