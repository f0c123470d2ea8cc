#include "thermogramviewerlabel.h"

#include "displaymapping.h"
#include "framegeometry.h"
#include "viewerlog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace libtembraqt5;

namespace {

QPoint roundedPosition(const QMouseEvent *event)
{
    return event->localPos().toPoint();
}

// One pixel off the left or top edge counts as the edge: -1 would read as "no target". Farther
// off, the target's own clamp does it, and targetChanged still carries the point as dragged.
QPoint edgeForOnePixelOff(const QPoint &p)
{
    return QPoint(p.x() == -1 ? 0 : p.x(), p.y() == -1 ? 0 : p.y());
}

} // namespace

ThermogramViewerLabel::ThermogramViewerLabel(QWidget *parent, const QImage &image, const QString &windowTitle)
    : QLabel(parent)
{
    // Only a label without a parent is a window of its own.
    setWindowTitle(windowTitle);
    // Exactly as large as its picture, also inside a layout with room to spare: a stretched label
    // would centre the picture and mouse positions would no longer be display pixels.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!image.isNull())
        setPixmap(QPixmap::fromImage(image));
}

const QPen &ThermogramViewerLabel::overlayPen()
{
    static const QPen pen(QBrush(QColor(0, 255, 0)), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

void ThermogramViewerLabel::setTarget(int x, int y)
{
    setTargetWithin(x, y, size());
}

void ThermogramViewerLabel::setTargetWithin(int x, int y, const QSize &picture)
{
    mTargetX = x < -1 ? 0 : std::min(x, picture.width());
    mTargetY = y < -1 ? 0 : std::min(y, picture.height());
    emit targetChanged(x, y);
}

void ThermogramViewerLabel::setSensorSize(const QSize &size)
{
    mSensorSize = size;
}

QSize ThermogramViewerLabel::sensorSize() const
{
    if (mSensorSize.width() > 0 && mSensorSize.height() > 0)
        return mSensorSize;
    const FrameGeometry geometry = libtembraqt5::frameGeometry();
    return QSize(geometry.THERMOGRAM_COLS, geometry.THERMOGRAM_ROWS);
}

QPoint ThermogramViewerLabel::targetWith(const QImage &image, const QPointF &centroid, const QSize &sensor) const
{
    if (centroid.isNull())
        return QPoint(mTargetX, mTargetY);
    // The multiplier the image was enlarged with, which the centroid was scaled by too.
    const unsigned int m = sensor.width() > 0 && image.width() >= sensor.width()
                               ? unsigned(image.width() / sensor.width())
                               : mWindowMultiplier;
    return DisplayMapping::displayPointOf(centroid, mRotation, mFlip, m, sensor.width(), sensor.height());
}

QRect ThermogramViewerLabel::overlayArea() const
{
    qreal left = std::numeric_limits<qreal>::infinity();
    qreal top = left;
    qreal right = -left;
    qreal bottom = -left;
    bool finite = true;
    const auto cover = [&](qreal x, qreal y) {
        finite = finite && std::isfinite(x) && std::isfinite(y);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    };
    for (const QPointF &p : mContour)
        cover(p.x(), p.y());
    for (const QRectF &face : mFaces) {
        cover(face.left(), face.top());
        cover(face.right(), face.bottom());
    }
    // Whatever a painter makes of a point that is no number, it is looked for everywhere.
    if (!finite)
        return mImage.rect();
    // The pen's half width, and room for the rounding to pixels.
    const qreal margin = std::ceil(overlayPen().widthF()) + 2;
    const QRectF bounds(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin));
    return bounds.intersected(QRectF(mImage.rect())).toAlignedRect().intersected(mImage.rect());
}

QPixmap ThermogramViewerLabel::composePixmap()
{
    const QSize sensor = sensorSize();
    // The multiplier the image was enlarged with, which the centroid was scaled by too.
    const unsigned int m = sensor.width() > 0 && mImage.width() >= sensor.width()
                               ? unsigned(mImage.width() / sensor.width())
                               : mWindowMultiplier;
    if (!mCentroid.isNull()) {
        const QPoint target = targetWith(mImage, mCentroid, sensorSize());
        mTargetX = target.x();
        mTargetY = target.y();
    }

    // An image of whole sensor pixels is turned on those and enlarged after; any other pixel by pixel.
    const bool sensorBlocks = mImage.size() == sensor * int(m);
    QImage display = DisplayMapping::turnAndMirrorEnlarged(mImage, sensorBlocks ? m : 1, mRotation, mFlip);
    if (!mContour.isEmpty() || !mFaces.isEmpty()) {
        // Drawn on the unturned picture, so outline and rectangles turn and mirror with it; only
        // the part they cover is turned once more.
        const QRect area = overlayArea();
        if (!area.isEmpty()) {
            QImage part = mImage.copy(area).convertToFormat(QImage::Format_RGB32);
            QPainter painter(&part);
            painter.translate(-area.topLeft());
            painter.setPen(overlayPen());
            painter.setBrush(Qt::NoBrush);
            if (!mContour.isEmpty())
                painter.drawPolygon(mContour, Qt::OddEvenFill);
            for (const QRectF &face : qAsConst(mFaces))
                painter.drawRect(face);
            painter.end();
            DisplayMapping::turnAndMirrorInto(part, area.topLeft(), mImage.size(), mRotation, mFlip, display);
        }
    }

    if (mTargetX != -1 && mTargetY != -1) {
        QPainter painter(&display);
        painter.setPen(overlayPen());
        const int x = mTargetX;
        const int y = mTargetY;
        painter.drawLine(x, y + 8, x, y - 8);
        painter.drawLine(x + 8, y, x - 8, y);
    }
    return QPixmap::fromImage(std::move(display));
}

void ThermogramViewerLabel::refreshDisplay()
{
    // Without an image there is nothing to compose; the label keeps what it shows.
    if (mImage.isNull())
        return;
    const QPixmap pixmap = composePixmap();
    mPictureSize = pixmap.size();
    // Sized to the picture right below, so the picture will cover the label.
    setAttribute(Qt::WA_OpaquePaintEvent, contentsRect() == rect());
    setPixmap(pixmap);
    resize(pixmap.size());
    updateOpaquePainting();
}

void ThermogramViewerLabel::updateOpaquePainting()
{
    // A picture that covers the whole label hides what lies behind it, so a new picture needs no
    // repainting of the panel's frames under it. Anything less shows the background.
    const bool covered = mPictureSize.width() >= width() && mPictureSize.height() >= height()
                         && contentsRect() == rect() && !mPictureSize.isEmpty();
    setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

void ThermogramViewerLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateOpaquePainting();
}

void ThermogramViewerLabel::keepImage(const QImage &qimg)
{
    // QImage is shared copy-on-write, so the kept image stays independent of the sender's.
    mImage = qimg;
    // The size of the picture it makes: a turned picture's, not the image's, or every picture
    // would resize the label twice and repaint the panel around it.
    const QSize shown = DisplayMapping::displayBlocks(mRotation, qimg.width(), qimg.height());
    if (size() != shown)
        resize(shown);
}

void ThermogramViewerLabel::keepBlackBodies(QPolygonF blackbodies, QPointF centroids)
{
    mContour = std::move(blackbodies);
    mCentroid = centroids;
    if (!mCentroid.isNull()) {
        mTargetX = static_cast<int>(mCentroid.x());
        mTargetY = static_cast<int>(mCentroid.y());
    }
}

void ThermogramViewerLabel::receiveDisplayImageWithFaces(QImage qimg, QVector<QRectF> faces)
{
    if (!mIsActive)
        return;
    mFaces = std::move(faces);
    keepImage(qimg);
    refreshDisplay();
}

void ThermogramViewerLabel::receiveDisplayImageWithBlackBodies(QImage qimg, QPolygonF blackbodies, QPointF centroids)
{
    if (!mIsActive)
        return;
    keepBlackBodies(std::move(blackbodies), centroids);
    keepImage(qimg);
    refreshDisplay();
}

void ThermogramViewerLabel::receiveDisplayImageWithOverlays(const QImage &qimg, QVector<QRectF> faces,
                                                            QPolygonF blackbodies, QPointF centroids)
{
    if (!mIsActive)
        return;
    mFaces = std::move(faces);
    keepBlackBodies(std::move(blackbodies), centroids);
    keepImage(qimg);
    refreshDisplay();
}

void ThermogramViewerLabel::receiveDisplayMessage(QString msg)
{
    mPictureSize = QSize();
    updateOpaquePainting();
    setText(msg);
}

void ThermogramViewerLabel::receiveNewOrientation(ThermogramRotation config)
{
    mRotation = config;
    setTarget(mTargetX, mTargetY);
}

void ThermogramViewerLabel::receiveFlip(bool flip)
{
    mFlip = flip;
    // The clamp allows one past the right edge, whose mirror would be -1, "no target".
    if (mTargetX != -1 && mTargetY != -1)
        setTarget(std::max(width() - 1 - mTargetX, 0), mTargetY);
    qCDebug(lcViewer) << "redeiveFlip: X = " << mTargetX;
}

void ThermogramViewerLabel::receiveWindowMultiplierChanged(uint oldMulti, int newMulti)
{
    qCDebug(lcViewer) << "ThermogramViewerLabel::receiveWindowMultiplierChanged";
    const uint newMultiplier = uint(std::max(newMulti, 1));
    if (mTargetX != -1 && mTargetY != -1 && oldMulti > 0) {
        const uint x = newMultiplier * uint(mTargetX) / oldMulti;
        const uint y = newMultiplier * uint(mTargetY) / oldMulti;
        // Also within the picture the new multiplier makes: until it comes, the label may have
        // the old picture's size, and a larger multiplier puts the target beyond it.
        const QSize sensor = sensorSize();
        const QSize picture =
            DisplayMapping::displayBlocks(mRotation, sensor.width(), sensor.height()) * int(newMultiplier);
        setTargetWithin(int(x), int(y), size().expandedTo(picture));
    }
    mWindowMultiplier = newMultiplier;
}

void ThermogramViewerLabel::receiveReduceNETD()
{
    setTarget(width() * 40 / 80, height() * 31 / 62);
    refreshDisplay();
}

void ThermogramViewerLabel::setIsActive(bool isActive)
{
    mIsActive = isActive;
    setMouseTracking(isActive);
    if (!isActive) {
        // The picture goes next (the display clears the label).
        mImage = QImage();
        mPictureSize = QSize();
        updateOpaquePainting();
    }
}

void ThermogramViewerLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!acceptsMouse())
        return;
    if (event->button() == Qt::RightButton) {
        setTarget(-1, -1);
    } else {
        const QPoint p = edgeForOnePixelOff(roundedPosition(event));
        setTarget(p.x(), p.y());
    }
    refreshDisplay();
}

void ThermogramViewerLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!acceptsMouse())
        return;
    if (event->buttons() & Qt::LeftButton) {
        const QPoint p = edgeForOnePixelOff(roundedPosition(event));
        setTarget(p.x(), p.y());
    }
    refreshDisplay();
}

void ThermogramViewerLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!acceptsMouse() || event->button() == Qt::RightButton)
        return;
    const QPoint p = edgeForOnePixelOff(roundedPosition(event));
    setTarget(p.x(), p.y());
    emit updateTargetonMouseRelease();
    refreshDisplay();
}
