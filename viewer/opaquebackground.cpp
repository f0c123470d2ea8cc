#include "opaquebackground.h"

#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

OpaqueBackground::OpaqueBackground(QObject *parent)
    : QObject(parent)
{
}

void OpaqueBackground::keep(QWidget *widget)
{
    widget->installEventFilter(this);
    if (widget->isVisible())
        fillLikeBackdrop(widget);
}

bool OpaqueBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isVisible())
            fillLikeBackdrop(widget);
    }
    return false;
}

void OpaqueBackground::fillLikeBackdrop(QWidget *widget)
{
    // Read with the widget transparent, where it paints nothing itself: a label's first pixel
    // inside its frame, a group box's top-left corner, beside its title and above its frame.
    widget->setAutoFillBackground(false);
    QWidget *window = widget->window();
    const QPoint inWidget = qobject_cast<QGroupBox *>(widget) ? QPoint(0, 0) : widget->contentsRect().topLeft();
    const QImage pixel = window->grab(QRect(widget->mapTo(window, inWidget), QSize(1, 1))).toImage();
    if (pixel.isNull())
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, pixel.pixelColor(0, 0));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
