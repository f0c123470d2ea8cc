#pragma once

#include "tembraenums.h"
#include "thermogram.h"
#include "thermogramprocessorresult.h"
#include "thermogramrotation.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ThermogramViewerWidget;
}

class ThermogramViewerLabel;
class QResizeEvent;

// The thermogram display of one kit panel (TembraEvkViewerWidget): the picture, the temperature at the target (or the
// dead pixels), the target outline's statistics and the die information. It also picks the
// window multiplier from its own size.
class ThermogramViewerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ThermogramViewerWidget(QWidget *parent = nullptr);
    ~ThermogramViewerWidget() override;

    ThermogramViewerLabel *imageLabel() const;

    // The target on one frame: the sensor pixel under it and the 3 x 3 mean around that pixel.
    struct TargetReading
    {
        unsigned int pixelX = 0;
        unsigned int pixelY = 0;
        float temperature = 0.0f;
    };
    // The target of a result as this display shows it once the result is in: the label's target
    // for that result (the outline's centroid when there is one), read on the result's own frame.
    // Without a target, the pixel last read, on that frame. Nothing of the display changes.
    TargetReading targetReadingOf(const libtembraqt5::ThermogramProcessorResult &result) const;
    // Room for the largest sensor at one screen pixel per sensor pixel in every rotation, with
    // the boxes under the picture: below that no multiplier shows the whole picture.
    QSize minimumSizeHint() const override;

    // The sensor pixel under the target and the mean temperature around it; the kit panel
    // records them with every frame.
    unsigned int mTargetPixelX = 0;
    unsigned int mTargetPixelY = 0;
    float mTargetTemperature = 0.0f;

public slots:
    void receiveNewResult(libtembraqt5::ThermogramProcessorResult result);
    void receiveNewTembraEvkState(libtembraqt5::TembraEvkState newState);
    void receiveUpdateThermogramSize(bool isQuarvel);
    // A turned picture needs other room: the multiplier comes down where the room is too small,
    // and goes back up to the one asked for where it fits again.
    void receiveNewOrientation(libtembraqt5::ThermogramRotation rotation);
    void setSseUi(bool sse_enable, bool with_window);
    void setImageInfoText(QString msgStatus);
    void setIsActive(bool mIsActive);

signals:
    void targetPixelChanged(uint x, uint y);
    void windowMultiplierChanged(uint oldMulti, int newMulti);
    void isSseEnabled(bool isSseEnabled);
    void isWithWindowChanged(bool isWithWindow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void _onDisplayTargetChanged(int x, int y);
    void _onMouseReleaseTargetChanged();
    void on_checkBox_EnableSSE_toggled(bool checked);
    void on_checkBox_WithWindow_toggled(bool checked);

private:
    void updateImageInfo();
    TargetReading readingAt(const QPoint &displayPoint, const libtembraqt5::Thermogram<float> &frame,
                            unsigned int multiplier) const;
    // The display's height and width that are not the picture's: the boxes under it, the image
    // box's frame and title, the spacing between them.
    QSize pictureOverhead() const;
    // Columns and rows of the kept frame, else of the last parsed frame.
    QSize frameSize() const;
    // The largest multiplier whose picture fits a display of this size, 1 to 16.
    int fittingMultiplier(const QSize &size, libtembraqt5::ThermogramRotation rotation) const;
    // Brings the multiplier to the one asked for, or the largest that fits when that does not;
    // tells the label and the controller only when the choice changes.
    void keepPictureInRoom(libtembraqt5::ThermogramRotation rotation);
    bool hasKeptFrame() const;
    QString withUnit(double value) const;

    std::unique_ptr<Ui::ThermogramViewerWidget> ui;
    libtembraqt5::Thermogram<float> mThermogram;
    libtembraqt5::TemperatureUnit mTemperatureUnit = libtembraqt5::TemperatureUnit::DEGREE_C;
    bool mTestMode = false;
    bool mDeadPixelMode = false;
    int mDeadPixelCount = 0;
    QList<QPoint> mDeadPixels;
    unsigned int mWindowMultiplier = 5;
    // The multiplier the last resize or size announcement asked for, and the one last chosen
    // from it within the room.
    unsigned int mRequestedMultiplier = 5;
    unsigned int mChosenMultiplier = 5;
    float mContourAvgTemp = 0.0f;
    float mContourMinTemp = 0.0f;
    float mContourMaxTemp = 0.0f;
    int mContourPixelCount = 0;
    bool mIsActive = false;
};
