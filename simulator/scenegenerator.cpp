#include "scenegenerator.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tembrasim {

namespace {
void putWord(QByteArray &payload, int byteIndex, quint16 value)
{
    payload[byteIndex] = char(value & 0xFF);
    payload[byteIndex + 1] = char(value >> 8);
}

// 1 inside the disc, 0 outside, a linear ramp across one pixel at the rim.
double coverage(double dx, double dy, double radius)
{
    const double d = std::sqrt(dx * dx + dy * dy);
    return std::clamp(radius + 0.5 - d, 0.0, 1.0);
}
} // namespace

SceneGenerator::SceneGenerator(const libtembraqt5::FrameLayout &layout, quint32 seed)
    : mLayout(layout), mRandom(seed)
{
    const int w = mLayout.columns;
    const int h = mLayout.rows;
    // Disc and blob are kept apart so that life detection sees the blob on its own.
    mDiscRadius = std::max(3.0, w / 10.0);
    mBlobCentre = QPointF(w * 0.12, h * 0.8);
    mBlobRadius = std::clamp(w / 20.0, 2.5, 9.0); // 15 to 300 pixels for every layout
    mHotDead = QPoint(w - 6, h - 4);
    mColdDead = QPoint(w - 3, 2);
}

QPointF SceneGenerator::discCentre(int frame) const
{
    const int w = mLayout.columns;
    const int h = mLayout.rows;
    const double a = 2 * M_PI * frame / 600.0;
    const double b = 2 * M_PI * frame / 450.0;
    return QPointF(w * 0.6 + w * 0.2 * std::cos(a), h * 0.4 + h * 0.2 * std::sin(b));
}

QByteArray SceneGenerator::nextPayload()
{
    const int w = mLayout.columns;
    const int h = mLayout.rows;
    QByteArray payload(mLayout.payloadBytes, '\0');

    // The leading rows are never read by the program; fill them with '#' so that a parser
    // that looks for message starts inside data shows it.
    for (int i = 0; i < mLayout.headerOffset; ++i)
        payload[i] = (i % 2) ? '#' : '0';

    const int frame = mFrame++;
    const int header = mLayout.headerOffset;
    putWord(payload, header, quint16(frame & 0xFFFF));
    putWord(payload, header + 2, SUPPLY_VOLTAGE);
    const double drift = 20.0 * std::sin(2 * M_PI * frame / 900.0);
    putWord(payload, header + 4, quint16(DIE_TEMPERATURE + qRound(drift)));
    // Words 3 and 4: a 32-bit frame time in milliseconds at the nominal rate, low word first.
    const quint32 stamp = quint32(frame) * 33u;
    putWord(payload, header + 6, quint16(stamp & 0xFFFF));
    putWord(payload, header + 8, quint16(stamp >> 16));

    const QPointF disc = discCentre(frame);
    const double gradient = 20.0 / std::max(1, w - 1); // 2 degrees across the frame
    int pos = mLayout.pixelOffset;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, pos += 2) {
            double v = BACKGROUND_DK - 10.0 + gradient * x + 4.0 * y / std::max(1, h - 1);
            const double c = coverage(x - disc.x(), y - disc.y(), mDiscRadius);
            v = v * (1 - c) + DISC_DK * c;
            const double b = coverage(x - mBlobCentre.x(), y - mBlobCentre.y(), mBlobRadius);
            v = v * (1 - b) + BLOB_DK * b;
            v += mNoise(mRandom);
            putWord(payload, pos, quint16(std::clamp(qRound(v), 0, 0xFFFF)));
        }
    }
    putWord(payload, mLayout.pixelOffset + 2 * (mHotDead.y() * w + mHotDead.x()), HOT_DEAD_DK);
    putWord(payload, mLayout.pixelOffset + 2 * (mColdDead.y() * w + mColdDead.x()), COLD_DEAD_DK);
    return payload;
}

} // namespace tembrasim
