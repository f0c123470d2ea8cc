/*
 * Looks simulated kit profiles up by exact name in a fixed table of five. names() lists them in
 * table order. A profile's payload size selects one of the frame layouts.
 */
#include "kitprofile.h"

namespace tembrasim {

namespace {
// 0x0A lies outside the sensor types 4 to 9 that carry board flags.
const KitProfile kProfiles[] = {
    {QStringLiteral("80x62"), 0x04, 0x13, 10240},
    {QStringLiteral("80x62-plain"), 0x0A, 0x13, 10240},
    {QStringLiteral("160x120"), 0x06, 0x28, 39680},
    {QStringLiteral("50x50"), 0x08, 0x13, 5200},
    {QStringLiteral("50x50-long"), 0x08, 0x13, 5320},
};
} // namespace

bool KitProfile::byName(const QString &name, KitProfile *profile)
{
    for (const KitProfile &p : kProfiles) {
        if (p.name == name) {
            // A null profile pointer only tests whether the name exists.
            if (profile)
                *profile = p;
            return true;
        }
    }
    return false;
}

QStringList KitProfile::names()
{
    QStringList out;
    for (const KitProfile &p : kProfiles)
        out << p.name;
    return out;
}

} // namespace tembrasim
