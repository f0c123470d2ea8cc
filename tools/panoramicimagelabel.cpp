#include "panoramicimagelabel.h"

#include <QPixmap>
#include "displaymapping.h"
#include "toolslog.h"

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

QImage PanoramicImageLabel::scaledToTile(const QImage &image)
{
    // Scaling a 24-bit image is slow in Qt. Which pixel lands where depends on the sizes alone,
    // so it is worked out once, by scaling an image whose pixels are their own positions the same
    // way, and every result only picks its pixels. Positions take 12 bits a coordinate.
    if (image.format() != QImage::Format_RGB888 || image.width() > 4096 || image.height() > 4096)
        return image.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (image.size() != mSampledSize || image.bytesPerLine() != mSampledStride || mSize != mSampledTileSize) {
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
        mSampling.clear();
        mSampling.reserve(size_t(picked.width()) * size_t(picked.height()));
        for (int y = 0; y < picked.height(); ++y) {
            const uchar *p = picked.constScanLine(y);
            for (int x = 0; x < picked.width(); ++x, p += 3) {
                const int column = p[0] << 4 | p[1] >> 4;
                const int row = (p[1] & 0xf) << 8 | p[2];
                mSampling.push_back(qsizetype(row) * image.bytesPerLine() + qsizetype(column) * 3);
            }
        }
        mSampledSize = image.size();
        mSampledStride = image.bytesPerLine();
        mSampledTileSize = mSize;
        mTileSize = picked.size();
    }
    QImage tile(mTileSize, QImage::Format_RGB32);
    if (tile.isNull())
        return tile;
    const uchar *source = image.constBits();
    const qsizetype *from = mSampling.data();
    const int width = tile.width();
    const int height = tile.height();
    for (int y = 0; y < height; ++y) {
        auto *to = reinterpret_cast<QRgb *>(tile.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar *p = source + *from++;
            to[x] = qRgb(p[0], p[1], p[2]);
        }
    }
    return tile;
}

void PanoramicImageLabel::receiveNewResult(ThermogramProcessorResult result)
{
    if (!mSizeAnnounced)
        mSize = size();
    mImage = result.image.isNull() ? QImage() : scaledToTile(result.image);
    mThermogram = result.thermogram;
    mRawData = result.rawData;
    if (!mImage.isNull())
        mImage = DisplayMapping::turnAndMirror(mImage, mRotation, mFlip);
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
