#pragma once

#include "thermogramrotation.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

namespace libtembraqt5 {

// Where a sensor pixel lands on the display and back. The display is the image enlarged by the
// multiplier, turned clockwise by the rotation and then mirrored left to right. Sensor pixel
// (c, r) covers the multiplier x multiplier block (bx, by) of the display. width and height are
// the frame's columns and rows; a multiplier of 0 counts as 1.
class DisplayMapping
{
public:
    // The image turned and then mirrored, pixel for pixel.
    static QImage turnAndMirror(const QImage &image, ThermogramRotation rotation, bool mirror);

    // turnAndMirror of an image of multiplier x multiplier blocks of one colour each (a sensor
    // image as the processor enlarges it), in 32 bits: one pixel of every block is turned and the
    // result enlarged again, which moves a fraction of the pixels. Of another image the blocks'
    // top-left pixels are shown. Null when the size is not a whole number of blocks.
    static QImage turnAndMirrorEnlarged(const QImage &image, unsigned int multiplier, ThermogramRotation rotation,
                                        bool mirror);

    // Writes part, a 32-bit copy of the rectangle at `at` of an image of imageSize, into display
    // (that image turned and mirrored, 32 bits) where turnAndMirror puts those pixels.
    static void turnAndMirrorInto(const QImage &part, const QPoint &at, const QSize &imageSize,
                                  ThermogramRotation rotation, bool mirror, QImage &display);

    // Sensor blocks across and down the display.
    static QSize displayBlocks(ThermogramRotation rotation, int width, int height);

    // The display block of sensor pixel (c, r).
    static QPoint displayBlockOf(const QPoint &sensorPixel, ThermogramRotation rotation, bool mirror,
                                 int width, int height);

    // The sensor pixel shown at a display point, clamped to the frame; (-1, -1) for an empty frame.
    static QPoint sensorPixelAt(const QPoint &displayPoint, ThermogramRotation rotation, bool mirror,
                                unsigned int multiplier, int width, int height);

    // A point of the unturned enlarged image (the target centroid) on the display: the block
    // mapping applied to the point, each coordinate truncated toward zero.
    static QPoint displayPointOf(const QPointF &imagePoint, ThermogramRotation rotation, bool mirror,
                                 unsigned int multiplier, int width, int height);
};

} // namespace libtembraqt5
