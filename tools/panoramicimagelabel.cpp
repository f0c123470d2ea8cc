#include "panoramicimagelabel.h"

#include <QPixmap>
#include "displaymapping.h"
#include "toolslog.h"

#include <algorithm>
#include <utility>

using namespace libtembraqt5;

PanoramicImageLabel::PanoramicImageLabel(QWidget *parent)
    : QLabel(parent)
    , mSize(size())
{
}

QSize PanoramicImageLabel::getImageSize() const
{
    return mSizeAnnounced ? mSize : size();
}

QImage PanoramicImageLabel::tileOf(const QImage &image)
{
    // Scaling a 24-bit image is slow in Qt. Which pixel lands where depends on the sizes alone,
    // so it is worked out once, by scaling an image whose pixels are their own positions the same
    // way, and every result only picks its pixels. Positions take 12 bits a coordinate. A scaling
    // takes a tile column's pixels from one image column and a tile row's from one image row, and
    // turning and mirroring keep that, so a table across and one down the turned tile are all
    // there is to read besides the image.
    if (image.format() != QImage::Format_RGB888 || image.width() > 4096 || image.height() > 4096)
        return DisplayMapping::turnAndMirror(image.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                                             mRotation, mFlip);
    if (image.size() != mSampledSize || image.bytesPerLine() != mSampledStride || mSize != mSampledTileSize
        || mRotation != mSampledRotation || mFlip != mSampledFlip) {
        QImage positions(image.size(), QImage::Format_RGB888);
        for (int y = 0; y < positions.height(); ++y) {
            uchar *p = positions.scanLine(y);
            for (int x = 0; x < positions.width(); ++x, p += 3) {
                p[0] = uchar(x >> 4);
                p[1] = uchar((x & 0xf) << 4 | y >> 8);
                p[2] = uchar(y & 0xff);
            }
        }
        const QImage picked = positions.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const qsizetype stride = image.bytesPerLine();
        const auto offsetOfColumn = [&picked](int x, int y) {
            const uchar *p = picked.constScanLine(y) + 3 * x;
            return qsizetype(p[0] << 4 | p[1] >> 4) * 3;
        };
        const auto offsetOfRow = [&picked, stride](int x, int y) {
            const uchar *p = picked.constScanLine(y) + 3 * x;
            return qsizetype((p[1] & 0xf) << 8 | p[2]) * stride;
        };
        const int width = picked.width();
        const int height = picked.height();
        bool separable = true;
        for (int y = 0; y < height && separable; ++y)
            for (int x = 0; x < width && separable; ++x)
                separable = offsetOfColumn(x, y) == offsetOfColumn(x, 0) && offsetOfRow(x, y) == offsetOfRow(0, y);
        // Turned a quarter, a tile column runs down the display and a tile row across it.
        const bool quarter = mRotation == ROTATION_90 || mRotation == ROTATION_270;
        mTileSize = DisplayMapping::displayBlocks(mRotation, width, height);
        mAcross.assign(size_t(std::max(mTileSize.width(), 0)), 0);
        mDown.assign(size_t(std::max(mTileSize.height(), 0)), 0);
        for (int x = 0; x < width; ++x) {
            const QPoint at = DisplayMapping::displayBlockOf(QPoint(x, 0), mRotation, mFlip, width, height);
            (quarter ? mDown[size_t(at.y())] : mAcross[size_t(at.x())]) = offsetOfColumn(x, 0);
        }
        for (int y = 0; y < height; ++y) {
            const QPoint at = DisplayMapping::displayBlockOf(QPoint(0, y), mRotation, mFlip, width, height);
            (quarter ? mAcross[size_t(at.x())] : mDown[size_t(at.y())]) = offsetOfRow(0, y);
        }
        mSeparable = separable;
        mSampledSize = image.size();
        mSampledStride = stride;
        mSampledTileSize = mSize;
        mSampledRotation = mRotation;
        mSampledFlip = mFlip;
    }
    if (!mSeparable)
        return DisplayMapping::turnAndMirror(
            image.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32),
            mRotation, mFlip);
    QImage tile(mTileSize, QImage::Format_RGB32);
    if (tile.isNull())
        return tile;
    const uchar *source = image.constBits();
    const qsizetype *across = mAcross.data();
    const int width = tile.width();
    const int height = tile.height();
    // The image is fresh from another thread, not in this core's caches, and a tile row jumps
    // rows of it: what the next rows read is asked for ahead. A tile row of an upright tile is a
    // part of one image row; of a tile turned a quarter, a part of one image column, whose
    // pixels share their memory with the next few tile rows'.
    const bool quarter = mSampledRotation == ROTATION_90 || mSampledRotation == ROTATION_270;
    const qsizetype rowBytes = qsizetype(image.width()) * 3;
    constexpr int kColumnsAhead = 8;
    for (int y = 0; y < height; ++y) {
        const uchar *row = source + mDown[size_t(y)];
        auto *to = reinterpret_cast<QRgb *>(tile.scanLine(y));
        if (!quarter) {
            if (y + 1 < height)
                for (qsizetype at = 0; at < rowBytes; at += 64)
                    __builtin_prefetch(source + mDown[size_t(y) + 1] + at);
        } else if (y + kColumnsAhead < height) {
            const uchar *ahead = source + mDown[size_t(y) + kColumnsAhead];
            for (int x = 0; x < width; ++x)
                __builtin_prefetch(ahead + across[x]);
        }
        for (int x = 0; x < width; ++x) {
            const uchar *p = row + across[x];
            to[x] = qRgb(p[0], p[1], p[2]);
        }
    }
    return tile;
}

void PanoramicImageLabel::receiveNewResult(ThermogramProcessorResult result)
{
    if (!mSizeAnnounced)
        mSize = size();
    mImage = result.image.isNull() ? QImage() : tileOf(result.image);
    mThermogram = std::move(result.thermogram);
    mRawData = result.rawData;
    setPixmap(QPixmap::fromImage(mImage));
}

void PanoramicImageLabel::receiveNewTembraEvkState(TembraEvkState newState)
{
    mState = newState;
    // The image stays on show, but a gone kit's last frame is no longer a current measurement.
    if (newState == DISCONNECTED)
        mRawData.clear();
}

void PanoramicImageLabel::receiveNewSize(QSize newSize, int multiplier, int NUMBER_OF_HORIZONTAL_TILING)
{
    mSize = newSize * qreal(NUMBER_OF_HORIZONTAL_TILING);
    mSizeAnnounced = true;
    qCDebug(lcTools) << "newSize" << newSize;
    qCDebug(lcTools) << "mSize" << mSize;
    qCDebug(lcTools) << "multiplier" << multiplier;
    resize(mSize);
    // Before the first result there is nothing to scale; the placeholder text stays.
    if (!mImage.isNull())
        setPixmap(QPixmap::fromImage(mImage.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

void PanoramicImageLabel::receiveNewOrientation(ThermogramRotation config)
{
    mRotation = config;
}

void PanoramicImageLabel::receiveFlip(bool flip)
{
    mFlip = flip;
}
