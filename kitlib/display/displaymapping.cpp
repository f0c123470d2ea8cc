#include "displaymapping.h"

#include <QTransform>

#include <algorithm>

namespace libtembraqt5 {

namespace {

int safeMultiplier(unsigned int multiplier)
{
    return multiplier == 0 ? 1 : static_cast<int>(std::min(multiplier, 1u << 16));
}

bool isQuarterTurn(ThermogramRotation rotation)
{
    return rotation == ROTATION_90 || rotation == ROTATION_270;
}

// One pass over 32-bit pixels: display pixel (X, Y) reads source (a X + b Y + c, d X + e Y + f).
// Square tiles keep the source's rows in the cache while a quarter turn walks its columns.
QImage remap32(const QImage &image, ThermogramRotation rotation, bool mirror)
{
    const int w = image.width();
    const int h = image.height();
    const bool quarter = isQuarterTurn(rotation);
    QImage display(quarter ? h : w, quarter ? w : h, image.format());
    if (display.isNull())
        return display;
    const int dw = display.width();
    const int dh = display.height();
    // Source column and row of display pixel (X, Y), after undoing the mirror (X0 = dw - 1 - X).
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    const int xSign = mirror ? -1 : 1;
    const int xBase = mirror ? dw - 1 : 0;
    switch (rotation) {
    case ROTATION_0: a = xSign; c = xBase; e = 1; break;                   // (X0, Y)
    case ROTATION_90: b = 1; d = -xSign; f = h - 1 - xBase; break;          // (Y, h - 1 - X0)
    case ROTATION_180: a = -xSign; c = w - 1 - xBase; e = -1; f = h - 1; break; // (w - 1 - X0, h - 1 - Y)
    case ROTATION_270: b = -1; c = w - 1; d = xSign; f = xBase; break;      // (w - 1 - Y, X0)
    }
    const auto *source = reinterpret_cast<const quint32 *>(image.constBits());
    const qptrdiff sourceStride = image.bytesPerLine() / 4;
    const qptrdiff stepX = a + d * sourceStride;
    const qptrdiff stepY = b + e * sourceStride;
    const qptrdiff origin = c + f * sourceStride;
    auto *target = reinterpret_cast<quint32 *>(display.bits());
    const qptrdiff targetStride = display.bytesPerLine() / 4;
    constexpr int kTile = 64;
    for (int ty = 0; ty < dh; ty += kTile) {
        const int yEnd = std::min(ty + kTile, dh);
        for (int tx = 0; tx < dw; tx += kTile) {
            const int xEnd = std::min(tx + kTile, dw);
            for (int y = ty; y < yEnd; ++y) {
                const quint32 *from = source + origin + y * stepY + tx * stepX;
                quint32 *to = target + y * targetStride;
                for (int x = tx; x < xEnd; ++x, from += stepX)
                    to[x] = *from;
            }
        }
    }
    return display;
}

} // namespace

QImage DisplayMapping::turnAndMirror(const QImage &image, ThermogramRotation rotation, bool mirror)
{
    if (image.isNull() || (rotation == ROTATION_0 && !mirror))
        return image;
    if (image.depth() == 32)
        return remap32(image, rotation, mirror);
    QImage turned;
    switch (rotation) {
    case ROTATION_0: turned = image; break;
    case ROTATION_180: turned = image.mirrored(true, true); break;
    case ROTATION_90:
    case ROTATION_270:
        // A pure quarter turn copies pixels; no interpolation takes place.
        turned = image.transformed(QTransform().rotate(rotation == ROTATION_90 ? 90 : 270), Qt::FastTransformation);
        break;
    }
    return mirror ? turned.mirrored(true, false) : turned;
}

QSize DisplayMapping::displayBlocks(ThermogramRotation rotation, int width, int height)
{
    return isQuarterTurn(rotation) ? QSize(height, width) : QSize(width, height);
}

QPoint DisplayMapping::displayBlockOf(const QPoint &sensorPixel, ThermogramRotation rotation, bool mirror,
                                      int width, int height)
{
    const int c = sensorPixel.x();
    const int r = sensorPixel.y();
    int bx = c;
    int by = r;
    switch (rotation) {
    case ROTATION_0: bx = c; by = r; break;
    case ROTATION_90: bx = height - 1 - r; by = c; break;
    case ROTATION_180: bx = width - 1 - c; by = height - 1 - r; break;
    case ROTATION_270: bx = r; by = width - 1 - c; break;
    }
    if (mirror)
        bx = displayBlocks(rotation, width, height).width() - 1 - bx;
    return QPoint(bx, by);
}

QPoint DisplayMapping::sensorPixelAt(const QPoint &displayPoint, ThermogramRotation rotation, bool mirror,
                                     unsigned int multiplier, int width, int height)
{
    if (width <= 0 || height <= 0)
        return QPoint(-1, -1);
    const int m = safeMultiplier(multiplier);
    int bx = displayPoint.x() / m;
    const int by = displayPoint.y() / m;
    if (mirror)
        bx = displayBlocks(rotation, width, height).width() - 1 - bx;
    int c = bx;
    int r = by;
    switch (rotation) {
    case ROTATION_0: c = bx; r = by; break;
    case ROTATION_90: c = by; r = height - 1 - bx; break;
    case ROTATION_180: c = width - 1 - bx; r = height - 1 - by; break;
    case ROTATION_270: c = width - 1 - by; r = bx; break;
    }
    return QPoint(std::clamp(c, 0, width - 1), std::clamp(r, 0, height - 1));
}

QPoint DisplayMapping::displayPointOf(const QPointF &imagePoint, ThermogramRotation rotation, bool mirror,
                                      unsigned int multiplier, int width, int height)
{
    const double m = safeMultiplier(multiplier);
    const double cx = imagePoint.x();
    const double cy = imagePoint.y();
    const double lastColumn = (width - 1) * m;
    const double lastRow = (height - 1) * m;
    double x = cx;
    double y = cy;
    switch (rotation) {
    case ROTATION_0: x = mirror ? lastColumn - cx : cx; y = cy; break;
    case ROTATION_90: x = mirror ? cy : lastRow - cy; y = cx; break;
    case ROTATION_180: x = mirror ? cx : lastColumn - cx; y = lastRow - cy; break;
    case ROTATION_270: x = mirror ? lastRow - cy : cy; y = lastColumn - cx; break;
    }
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

} // namespace libtembraqt5
