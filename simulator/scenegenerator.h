#pragma once

#include "framelayout.h"

#include <QByteArray>
#include <QPoint>
#include <QtGlobal>

#include <random>
#include <vector>

namespace tembrasim {

// A seeded scene in deci-Kelvin that gives the processing something to find: a background near
// 22 degrees with a gentle gradient and noise, a slowly moving hot disc near 50 degrees, a
// body-temperature blob and two dead pixels. The same seed gives the same frames.
class SceneGenerator
{
public:
    static constexpr quint16 BACKGROUND_DK = 2952;
    static constexpr quint16 DISC_DK = 3232;
    static constexpr quint16 BLOB_DK = 3072;
    static constexpr quint16 HOT_DEAD_DK = 0x2323; // its bytes are '#', which the parser must not take
    static constexpr quint16 COLD_DEAD_DK = 0;
    static constexpr quint16 SUPPLY_VOLTAGE = 33000;
    static constexpr quint16 DIE_TEMPERATURE = 30315;

    SceneGenerator(const libtembraqt5::FrameLayout &layout, quint32 seed);

    // The next frame payload in the layout; word 0 of its header counts the frames.
    QByteArray nextPayload();

    int framesMade() const { return mFrame; }
    const libtembraqt5::FrameLayout &layout() const { return mLayout; }

    // Where things are in frame n (pixel coordinates, column then row).
    QPointF discCentre(int frame) const;
    double discRadius() const { return mDiscRadius; }
    QPointF blobCentre() const { return mBlobCentre; }
    double blobRadius() const { return mBlobRadius; }
    QPoint hotDeadPixel() const { return mHotDead; }
    QPoint coldDeadPixel() const { return mColdDead; }

private:
    libtembraqt5::FrameLayout mLayout;
    std::mt19937 mRandom;
    std::normal_distribution<double> mNoise{0.0, 1.5};
    int mFrame = 0;
    double mDiscRadius = 0;
    QPointF mBlobCentre;
    double mBlobRadius = 0;
    QPoint mHotDead;
    QPoint mColdDead;
};

} // namespace tembrasim
