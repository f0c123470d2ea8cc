#pragma once

#include "lifedetectionconfig.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class LifeDetectionWidget;
}

// One kit's life-detection window: edits the kit's life-detection settings (bounds in degrees
// Celsius whatever unit the kit shows; the processor converts them) and shows the binary image
// of each processed frame.
class LifeDetectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LifeDetectionWidget(QWidget *parent = nullptr);
    ~LifeDetectionWidget() override;

    void setPortName(const QString &portName);
    // The columns and rows of the kit's frames, whose product the image box's title gives.
    void setSensorSize(const QSize &size);
    libtembraqt5::LifeDetectionConfig getLifeDetectionConfig() const { return mConfig; }

signals:
    void newLifeDetectionConfig(libtembraqt5::LifeDetectionConfig config);

public slots:
    void receiveNewLifeDetectionConfig(libtembraqt5::LifeDetectionConfig newConfig);
    void receiveNewDisplayImage(QImage qimg);

private slots:
    void on_groupBox_Config_toggled(bool isChecked);
    void on_checkBox_IsCheckArea_stateChanged(int arg1);
    void on_doubleSpinBox_MinTemp_valueChanged(double arg1);
    void on_doubleSpinBox_MaxTemp_valueChanged(double arg1);
    void on_doubleSpinBox_MinArea_valueChanged(double arg1);
    void on_doubleSpinBox_MaxArea_valueChanged(double arg1);

private:
    std::unique_ptr<Ui::LifeDetectionWidget> ui;
    libtembraqt5::LifeDetectionConfig mConfig;
    const QString mTitleBase;
    // The form's title is for 80 x 62 frames.
    QSize mSensorSize{80, 62};
};
