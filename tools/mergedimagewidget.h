#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class PanoramicImageLabel;
class QResizeEvent;
class QTimerEvent;

namespace Ui {
class MergedImageWidget;
}

// "Merged Display": one image tile (PanoramicImageLabel) per kit panel of the viewer in a single
// row, in the panels' order. Tiles move and leave on their panel's signals; every tile of an n-tile row shows its image n times
// the base tile size.
class MergedImageWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kResizeDebounceMs = 5000;
    // Resizes to a larger window do not announce a new tile size.
    static constexpr int kMaxAnnouncedWidth = 960;
    static constexpr int kMaxAnnouncedHeight = 744;

    explicit MergedImageWidget(QWidget *parent = nullptr);
    ~MergedImageWidget() override;

    void addImageLabelLeft(QPointer<PanoramicImageLabel> label);
    void addImageLabelRight(QPointer<PanoramicImageLabel> label);
    PanoramicImageLabel *defaultImageLabel() const;

    // The tiles in row order.
    QList<PanoramicImageLabel *> imageLabels() const;
    // The pending resize timer, 0 when none.
    int resizeTimerId() const { return mResizeTimerId; }

signals:
    void newImageLabelSize(QSize newSize, int multiplier, int NUMBER_OF_HORIZONTAL_TILING);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private slots:
    void onImageLabelMoveLeft();
    void onImageLabelMoveRight();
    void onImageLabelRemoved();

private:
    // At index in the row, or at its end for -1.
    void insertImageLabel(int index, PanoramicImageLabel *label);
    void connectImageLabel(PanoramicImageLabel *label);
    void broadcastImageLabelSize();
    // The sending tile's place in the row, -1 when it is not in it.
    int senderIndex() const;

    std::unique_ptr<Ui::MergedImageWidget> ui;
    QPointer<PanoramicImageLabel> mDefaultImageLabel;
    int mResizeTimerId = 0;
};
