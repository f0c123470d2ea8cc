#include "panoramicimagelabel.h"

#include <QDebug>
#include <QPixmap>
#include "displaymapping.h"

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

void PanoramicImageLabel::receiveNewResult(ThermogramProcessorResult result)
{
    if (!mSizeAnnounced)
        mSize = size();
    mImage = result.image.isNull() ? QImage()
                                   : result.image.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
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
    qDebug() << "newSize" << newSize;
    qDebug() << "mSize" << mSize;
    qDebug() << "multiplier" << multiplier;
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
