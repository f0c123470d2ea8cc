#pragma once

#include "thermogramrotation.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

class QMouseEvent;
class QResizeEvent;
class QPen;

// The picture area of the thermogram display: the kit's image turned and mirrored, the target
// outline, the target cross and life-detection rectangles over it, and the target picked with
// the mouse. Mouse positions on the label are display pixel coordinates.
class ThermogramViewerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ThermogramViewerLabel(QWidget *parent = nullptr, const QImage &image = QImage(),
                                   const QString &windowTitle = QStringLiteral("Thermogram Debug Viewer"));

    // The one pen of every overlay, for the whole program.
    static const QPen &overlayPen();

    int targetX() const { return mTargetX; }
    int targetY() const { return mTargetY; }
    libtembraqt5::ThermogramRotation rotation() const { return mRotation; }
    bool isFlipped() const { return mFlip; }
    bool isActive() const { return mIsActive; }
    unsigned int windowMultiplier() const { return mWindowMultiplier; }

    // Stores the target through the clamp and emits targetChanged with the values as given.
    void setTarget(int x, int y);
    // Columns and rows of the frame behind the next images; the centroid's target needs them.
    // Until set, the program-wide frame geometry stands in.
    void setSensorSize(const QSize &size);
    // Where the target stands once an image with this centroid is shown: the centroid's point on
    // the display (sensor: the frame's columns and rows), or the current target without one.
    QPoint targetWith(const QImage &image, const QPointF &centroid, const QSize &sensor) const;
    // What receiveDisplayImageWithFaces followed by receiveDisplayImageWithBlackBodies with the
    // same image leaves, composed once instead of twice.
    void receiveDisplayImageWithOverlays(const QImage &qimg, QVector<QRectF> faces, QPolygonF blackbodies,
                                         QPointF centroids);

public slots:
    void receiveDisplayImageWithFaces(QImage qimg, QVector<QRectF> faces = QVector<QRectF>());
    void receiveDisplayImageWithBlackBodies(QImage qimg, QPolygonF blackbodies = QPolygonF(),
                                            QPointF centroids = QPointF(0, 0));
    void receiveDisplayMessage(QString msg);
    void receiveNewOrientation(libtembraqt5::ThermogramRotation config);
    void receiveFlip(bool flip);
    void receiveWindowMultiplierChanged(uint oldMulti, int newMulti);
    void receiveReduceNETD();
    void setIsActive(bool isActive);

signals:
    void targetChanged(int targetX, int targetY);
    void updateTargetonMouseRelease();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // setTarget with the clamp to a picture of this size instead of the label's.
    void setTargetWithin(int x, int y, const QSize &picture);
    void keepImage(const QImage &qimg);
    void keepBlackBodies(QPolygonF blackbodies, QPointF centroids);
    void refreshDisplay();
    void updateOpaquePainting();
    QPixmap composePixmap();
    // The pixels of the unturned picture that outline and rectangles may cover.
    QRect overlayArea() const;
    QSize sensorSize() const;
    bool acceptsMouse() const { return mIsActive && !mImage.isNull(); }

    int mTargetX = -1;
    int mTargetY = -1;
    libtembraqt5::ThermogramRotation mRotation = libtembraqt5::ROTATION_0;
    bool mFlip = false;
    QVector<QRectF> mFaces;
    QPolygonF mContour;
    QPointF mCentroid;
    bool mIsActive = false;
    QImage mImage;
    unsigned int mWindowMultiplier = 1;
    QSize mSensorSize;
    // The size of the picture shown; empty while none is.
    QSize mPictureSize;
};
