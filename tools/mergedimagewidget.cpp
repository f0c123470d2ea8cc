/*
 * Holds several kits' image tiles in one horizontal layout and tells them all the same size. It
 * emits the base tile size with the layout's item count on construction, on each insertion, and
 * once resizes have been quiet for the debounce period. Each tile's closing and move signals reach
 * slots that look up the sender's index in the layout, then take the tile out or swap it with a
 * neighbour. The default tile is the form's own at first and passes to the first remaining tile
 * when it is removed.
 */
#include "mergedimagewidget.h"

#include "panoramicimagelabel.h"
#include "toolslog.h"
#include "ui_mergedimagewidget.h"

#include <QResizeEvent>
#include <QTimerEvent>

namespace {
// Tiles multiply this by the count they are sent; the multiplier argument is always 1.
const QSize kBaseTileSize(160, 120);
}

MergedImageWidget::MergedImageWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MergedImageWidget>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Merged Display"));
    mDefaultImageLabel = ui->label_Default;
    connectImageLabel(ui->label_Default);
    setContentsMargins(0, 0, 0, 0);
    broadcastImageLabelSize();
}

MergedImageWidget::~MergedImageWidget() = default;

void MergedImageWidget::addImageLabelLeft(QPointer<PanoramicImageLabel> label)
{
    insertImageLabel(0, label);
}

void MergedImageWidget::addImageLabelRight(QPointer<PanoramicImageLabel> label)
{
    insertImageLabel(-1, label);
}

void MergedImageWidget::insertImageLabel(int index, PanoramicImageLabel *label)
{
    if (!label)
        return;
    ui->layout_Panoramic->insertWidget(index, label);
    connectImageLabel(label);
    broadcastImageLabelSize();
}

PanoramicImageLabel *MergedImageWidget::defaultImageLabel() const
{
    return mDefaultImageLabel;
}

QList<PanoramicImageLabel *> MergedImageWidget::imageLabels() const
{
    QList<PanoramicImageLabel *> labels;
    for (int i = 0; i < ui->layout_Panoramic->count(); ++i) {
        if (auto *label = qobject_cast<PanoramicImageLabel *>(ui->layout_Panoramic->itemAt(i)->widget()))
            labels << label;
    }
    return labels;
}

void MergedImageWidget::connectImageLabel(PanoramicImageLabel *label)
{
    // Unique connections mean connecting the same tile again adds no second link, so each signal
    // runs its slot once.
    connect(label, &PanoramicImageLabel::closing, this, &MergedImageWidget::onImageLabelRemoved, Qt::UniqueConnection);
    connect(label, &PanoramicImageLabel::movingLeft, this, &MergedImageWidget::onImageLabelMoveLeft,
            Qt::UniqueConnection);
    connect(label, &PanoramicImageLabel::movingRight, this, &MergedImageWidget::onImageLabelMoveRight,
            Qt::UniqueConnection);
    connect(this, &MergedImageWidget::newImageLabelSize, label, &PanoramicImageLabel::receiveNewSize,
            Qt::UniqueConnection);
}

void MergedImageWidget::broadcastImageLabelSize()
{
    qCDebug(lcTools) << "internalWidth" << width();
    qCDebug(lcTools) << "internalHeight" << height();
    // With three items in the layout, each tile makes itself 160 x 120 times 3, that is 480 x 360.
    emit newImageLabelSize(kBaseTileSize, 1, ui->layout_Panoramic->count());
}

void MergedImageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize beyond 960 x 744 starts no timer and leaves any pending one running.
    if (event->size().width() > kMaxAnnouncedWidth || event->size().height() > kMaxAnnouncedHeight)
        return;
    qCDebug(lcTools) << "timer2" << mResizeTimerId;
    // Restarting on every resize means only the last one of a burst broadcasts, 5 seconds after
    // it.
    if (mResizeTimerId != 0)
        killTimer(mResizeTimerId);
    mResizeTimerId = startTimer(kResizeDebounceMs, Qt::CoarseTimer);
}

void MergedImageWidget::timerEvent(QTimerEvent *event)
{
    // Other timers go to the base class; an id of 0 means none is pending.
    if (event->timerId() != mResizeTimerId || mResizeTimerId == 0) {
        QWidget::timerEvent(event);
        return;
    }
    qCDebug(lcTools) << "width" << width();
    qCDebug(lcTools) << "height" << height();
    qCDebug(lcTools) << "timer" << mResizeTimerId;
    broadcastImageLabelSize();
    // The timer repeats until killed, so it is stopped and its id cleared once it has fired.
    killTimer(mResizeTimerId);
    mResizeTimerId = 0;
}

int MergedImageWidget::senderIndex() const
{
    auto *label = qobject_cast<PanoramicImageLabel *>(sender());
    // Called directly rather than by a tile's signal, there is no tile sender and the result is
    // -1.
    return label ? ui->layout_Panoramic->indexOf(label) : -1;
}

void MergedImageWidget::onImageLabelMoveLeft()
{
    const int i = senderIndex();
    // The first tile has no left neighbour: the row stays as it is.
    if (i <= 0)
        return;
    // Takes the left neighbour out and puts it back after the sender: A B C with B at 1 becomes B
    // C, then B A C.
    QLayoutItem *item = ui->layout_Panoramic->takeAt(i - 1);
    ui->layout_Panoramic->insertItem(i, item);
}

void MergedImageWidget::onImageLabelMoveRight()
{
    const int i = senderIndex();
    // The last tile, or one not in the row, has no right neighbour to swap with.
    if (i < 0 || i >= ui->layout_Panoramic->count() - 1)
        return;
    // A B C with B at 1 becomes A C, then A C B.
    QLayoutItem *item = ui->layout_Panoramic->takeAt(i);
    ui->layout_Panoramic->insertItem(i + 1, item);
}

void MergedImageWidget::onImageLabelRemoved()
{
    auto *label = qobject_cast<PanoramicImageLabel *>(sender());
    // A tile already gone from the row is not removed (or deleted) a second time.
    if (!label || ui->layout_Panoramic->indexOf(label) < 0)
        return;
    // Both directions are cut, so the tile neither reaches these slots nor receives sizes while it
    // awaits deletion.
    disconnect(label, nullptr, this, nullptr);
    disconnect(this, nullptr, label, nullptr);
    ui->layout_Panoramic->removeWidget(label);
    if (label == mDefaultImageLabel) {
        QLayoutItem *first = ui->layout_Panoramic->itemAt(0);
        // The default passes to whatever now stands first, or to null when the row is empty.
        mDefaultImageLabel = first ? qobject_cast<PanoramicImageLabel *>(first->widget()) : nullptr;
    }
    // Deferred because the tile is still inside the signal that called this slot.
    label->deleteLater();
}
