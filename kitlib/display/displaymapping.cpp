/*
 * Turns and mirrors thermogram images and maps points between sensor pixels and display blocks.
 * For 32-bit images, remapOf reduces each rotation and mirror to six integer coefficients, and
 * remap32 copies pixels through them in tiles. Other depths go through QImage's own mirrored and
 * transformed. Enlarged sensor images are shrunk to one pixel per block, turned and enlarged
 * again. The point mappings (displayBlockOf, sensorPixelAt, displayPointOf) use the same
 * turn-then-mirror order as the pixel paths, so a point picked on the display falls on the pixel
 * shown there.
 */
#include "displaymapping.h"

#include "displayimage.h"

#include <QTransform>

#include <algorithm>

namespace libtembraqt5 {

namespace {

// Maps 0 to 1 and caps at 65536, so the int result is always at least 1 and fits comfortably: 0
// gives 1, 5 gives 5, 100000 gives 65536.
int safeMultiplier(unsigned int multiplier)
{
    return multiplier == 0 ? 1 : static_cast<int>(std::min(multiplier, 1u << 16));
}

bool isQuarterTurn(ThermogramRotation rotation)
{
    return rotation == ROTATION_90 || rotation == ROTATION_270;
}

// Display pixel (X, Y) of a w x h image turned and mirrored shows source pixel
// (a X + b Y + c, d X + e Y + f).
struct Remap
{
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

Remap remapOf(int w, int h, ThermogramRotation rotation, bool mirror)
{
    // dw is the display width, which for a quarter turn is the source height. A mirrored display
    // column X is undone to X0 = dw - 1 - X before the turn is undone.
    const int dw = isQuarterTurn(rotation) ? h : w;
    // Undoing the mirror first: X0 = dw - 1 - X.
    const int xSign = mirror ? -1 : 1;
    const int xBase = mirror ? dw - 1 : 0;
    Remap r;
    switch (rotation) {
    case ROTATION_0: r.a = xSign; r.c = xBase; r.e = 1; break;                              // (X0, Y)
    // Example: w = 4, h = 2, no mirror gives b = 1, d = -1, f = 1. Display (X, Y) then reads
    // source (Y, 1 - X), so display (0, 0) reads source (0, 1), the bottom-left pixel that a
    // clockwise turn puts top-left.
    case ROTATION_90: r.b = 1; r.d = -xSign; r.f = h - 1 - xBase; break;                     // (Y, h - 1 - X0)
    case ROTATION_180: r.a = -xSign; r.c = w - 1 - xBase; r.e = -1; r.f = h - 1; break;      // (w - 1 - X0, h - 1 - Y)
    case ROTATION_270: r.b = -1; r.c = w - 1; r.d = xSign; r.f = xBase; break;               // (w - 1 - Y, X0)
    }
    return r;
}

// One pass over 32-bit pixels: the display pixels of area, read from source, which holds the
// turned image's pixels from origin on. Square tiles keep the source's rows in the cache while a
// quarter turn walks its columns.
void remap32(const QImage &source, const QPoint &origin, const Remap &r, const QRect &area, QImage &display)
{
    const auto *bits = reinterpret_cast<const quint32 *>(source.constBits());
    const qptrdiff sourceStride = source.bytesPerLine() / 4;
    // stepX and stepY are the pointer moves in the source for one display column or row. start
    // subtracts origin, so a source holding only part of the image is indexed in its own
    // coordinates.
    const qptrdiff stepX = r.a + r.d * sourceStride;
    const qptrdiff stepY = r.b + r.e * sourceStride;
    // Example: ROTATION_180 unmirrored on 4 x 2 gives a = -1, c = 3, e = -1, f = 1, so stepX = -1,
    // stepY = -stride and start = 3 + stride: display (0, 0) reads source (3, 1).
    const qptrdiff start = (r.c - origin.x()) + qptrdiff(r.f - origin.y()) * sourceStride;
    auto *target = reinterpret_cast<quint32 *>(display.bits());
    const qptrdiff targetStride = display.bytesPerLine() / 4;
    constexpr int kTile = 64;
    for (int ty = area.top(); ty <= area.bottom(); ty += kTile) {
        const int yEnd = std::min(ty + kTile, area.bottom() + 1);
        for (int tx = area.left(); tx <= area.right(); tx += kTile) {
            const int xEnd = std::min(tx + kTile, area.right() + 1);
            for (int y = ty; y < yEnd; ++y) {
                // The source address is computed once per row of a tile and then only advanced by
                // stepX.
                const quint32 *from = bits + (start + y * stepY + tx * stepX);
                quint32 *to = target + y * targetStride;
                for (int x = tx; x < xEnd; ++x, from += stepX)
                    to[x] = *from;
            }
        }
    }
}

// One pixel of every m x m block, in 32 bits.
QImage blockPixels(const QImage &image, int m)
{
    // Images with a whole number of bytes per pixel are copied byte by byte. Sub-byte formats are
    // converted to RGB32 first, because their pixels cannot be picked out by byte offsets.
    const QImage source = image.depth() % 8 == 0 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int bytes = source.depth() / 8;
    // Integer division drops a partial block at the edge; turnAndMirrorEnlarged rejects such sizes
    // before calling.
    QImage blocks(source.width() / m, source.height() / m, source.format());
    if (blocks.isNull())
        return blocks;
    // Keeps indexed 8-bit images decodable until the final conversion.
    blocks.setColorTable(source.colorTable());
    const int columns = blocks.width();
    const int rows = blocks.height();
    const qptrdiff step = qptrdiff(bytes) * m;
    // Each row read is m rows below the last, too far for the processor to guess: the next one
    // is asked for while this one is copied (the image is fresh from another thread).
    const qptrdiff readBytes = step * columns;
    // Prefetches are spaced at least 64 bytes apart, so a small step does not request the same
    // cache line over and over.
    const qptrdiff ahead = std::max<qptrdiff>(step, 64);
    for (int r = 0; r < rows; ++r) {
        if (r + 1 < rows) {
            const uchar *next = source.constScanLine((r + 1) * m);
            for (qptrdiff at = 0; at < readBytes; at += ahead)
                __builtin_prefetch(next + at);
        }
        const uchar *in = source.constScanLine(r * m);
        uchar *out = blocks.scanLine(r);
        for (int c = 0; c < columns; ++c, in += step, out += bytes)
            for (int k = 0; k < bytes; ++k)
                out[k] = in[k];
    }
    return blocks.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage DisplayMapping::turnAndMirror(const QImage &image, ThermogramRotation rotation, bool mirror)
{
    // The unchanged image is returned as is; nothing is copied.
    if (image.isNull() || (rotation == ROTATION_0 && !mirror))
        return image;
    if (image.depth() == 32) {
        const bool quarter = isQuarterTurn(rotation);
        QImage display(quarter ? image.height() : image.width(), quarter ? image.width() : image.height(),
                       image.format());
        if (!display.isNull())
            remap32(image, QPoint(0, 0), remapOf(image.width(), image.height(), rotation, mirror), display.rect(),
                    display);
        return display;
    }
    // ROTATION_180 is mirroring on both axes. The left-right mirror is applied after the turn, the
    // same order remapOf undoes.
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

QImage DisplayMapping::turnAndMirrorEnlarged(const QImage &image, unsigned int multiplier,
                                             ThermogramRotation rotation, bool mirror)
{
    const int m = safeMultiplier(multiplier);
    // The block check runs on the multiplier clamped by safeMultiplier.
    if (image.isNull() || image.width() % m != 0 || image.height() % m != 0)
        return QImage();
    const QImage turned = turnAndMirror(blockPixels(image, m), rotation, mirror);
    return DisplayImage::enlarge(turned, unsigned(m));
}

void DisplayMapping::turnAndMirrorInto(const QImage &part, const QPoint &at, const QSize &imageSize,
                                       ThermogramRotation rotation, bool mirror, QImage &display)
{
    const QRect inImage = QRect(at, part.size()).intersected(QRect(QPoint(0, 0), imageSize));
    // Any mismatch in depth or display shape leaves display untouched, without reporting it.
    if (inImage.isEmpty() || part.depth() != 32 || display.depth() != 32
        || display.size() != displayBlocks(rotation, imageSize.width(), imageSize.height()))
        return;
    // Only the part's corners are mapped. Rotation or mirroring can swap their order, so the
    // rectangle is normalized: under ROTATION_180 the top-left sensor pixel lands bottom-right.
    const QPoint first = displayBlockOf(inImage.topLeft(), rotation, mirror, imageSize.width(), imageSize.height());
    const QPoint last = displayBlockOf(inImage.bottomRight(), rotation, mirror, imageSize.width(), imageSize.height());
    const QRect area = QRect(first, last).normalized();
    remap32(part, at, remapOf(imageSize.width(), imageSize.height(), rotation, mirror), area, display);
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
    // Example: width 4, height 2: sensor (0, 0) gives block (1, 0), the top-right, as a clockwise
    // turn puts the bottom-left there.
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
    // Division truncates toward zero, so a point slightly left of or above the display lands in
    // block 0; points further out are caught by the final clamp.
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
    // These are the enlarged coordinates of the last block's top-left corner. Example: width 4, m
    // = 2, ROTATION_0 mirrored: cx = 0 gives x = 6, the left edge of the last block.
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
    // Truncation toward zero, not rounding: (2.9, 1.5) gives (2, 1).
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

} // namespace libtembraqt5
