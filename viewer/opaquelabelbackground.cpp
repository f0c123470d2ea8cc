/*
 * Works as an event filter on each kept label: whenever the label is shown or moved, it samples
 * the window's pixel under the label's contents corner and fills the label with that colour
 * through its palette's Window role.
 */
#include "opaquelabelbackground.h"

#include <QEvent>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

OpaqueLabelBackground::OpaqueLabelBackground(QObject *parent)
    : QObject(parent)
{
}

void OpaqueLabelBackground::keep(QWidget *label)
{
    label->installEventFilter(this);
    if (label->isVisible())
        fillLikeBackdrop(label);
}

bool OpaqueLabelBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) {
        auto *label = static_cast<QWidget *>(watched);
        if (label->isVisible())
            fillLikeBackdrop(label);
    }
    // Returns false, so the label still handles its show and move events itself.
    return false;
}

void OpaqueLabelBackground::fillLikeBackdrop(QWidget *label)
{
    // Read with the label transparent, where its frame and text leave the backdrop alone: the
    // first pixel inside the frame.
    label->setAutoFillBackground(false);
    QWidget *window = label->window();
    const QPoint corner = label->mapTo(window, label->contentsRect().topLeft());
    const QImage pixel = window->grab(QRect(corner, QSize(1, 1))).toImage();
    // An empty grab leaves the label transparent, as set above.
    if (pixel.isNull())
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, pixel.pixelColor(0, 0));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}
