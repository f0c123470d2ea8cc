#pragma once

#include "tembraenums.h"
#include "thermogram.h"
#include "thermogramprocessorresult.h"
#include "thermogramrotation.h"

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QSize>

#include <vector>

// One kit's image tile, in the merged view's (MergedImageWidget's) row or in a calibration view
// (CalibrationView): shows the last
// result's image at the announced size, turned and mirrored like the kit's display, and keeps
// the last result's raw payload and temperature frame for whoever reads the tile.
class PanoramicImageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PanoramicImageLabel(QWidget *parent = nullptr);

    QImage getImage() const { return mImage; }
    QByteArray getRawData() const { return mRawData; }
    libtembraqt5::Thermogram<float> getThermogram() const { return mThermogram; }
    // The size the next result's image is scaled to.
    QSize getImageSize() const;
    libtembraqt5::ThermogramRotation getRotation() const { return mRotation; }
    bool getFlip() const { return mFlip; }
    libtembraqt5::TembraEvkState getState() const { return mState; }

public slots:
    void receiveNewResult(libtembraqt5::ThermogramProcessorResult result);
    void receiveNewTembraEvkState(libtembraqt5::TembraEvkState newState);
    void receiveNewSize(QSize newSize, int multiplier, int NUMBER_OF_HORIZONTAL_TILING);
    void receiveNewOrientation(libtembraqt5::ThermogramRotation config);
    void receiveFlip(bool flip);

signals:
    // Chained from the kit panel's own close and move signals; the tile never emits them itself.
    void closing();
    void movingLeft();
    void movingRight();

private:
    // The image scaled to the tile's size, as QImage::scaled does it, then turned and mirrored;
    // 24-bit images come out in 32 bits.
    QImage tileOf(const QImage &image);

    QImage mImage;
    QByteArray mRawData;
    libtembraqt5::Thermogram<float> mThermogram;
    QSize mSize;
    libtembraqt5::ThermogramRotation mRotation = libtembraqt5::ThermogramRotation::ROTATION_0;
    bool mFlip = false;
    libtembraqt5::TembraEvkState mState = libtembraqt5::DISCONNECTED;
    // A tile that never got a size announcement (a calibration view) fills its own frame.
    bool mSizeAnnounced = false;
    // Where in a 24-bit image of mSampledSize (byte offsets, rows of mSampledStride bytes) the
    // pixels of the turned tile come from: the sum of the one of its column (mAcross) and the
    // one of its row (mDown), for a tile of mSampledTileSize turned and mirrored as sampled. A
    // scaling that did not go by whole columns and rows (mSeparable false) is left to QImage.
    std::vector<qsizetype> mAcross;
    std::vector<qsizetype> mDown;
    bool mSeparable = false;
    libtembraqt5::ThermogramRotation mSampledRotation = libtembraqt5::ThermogramRotation::ROTATION_0;
    bool mSampledFlip = false;
    QSize mSampledSize;
    qsizetype mSampledStride = 0;
    QSize mSampledTileSize;
    QSize mTileSize;
};
