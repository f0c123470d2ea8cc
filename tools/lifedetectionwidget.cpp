/*
 * Keeps one kit's life-detection record and mirrors it in the form's controls. A received record
 * is written into the controls and then stored whole. Each control's handler writes its one field
 * into the stored record and emits the whole record again. The four spin boxes form minimum and
 * maximum pairs, and each handler moves its partner's bound. The window title carries the port
 * name, and the image box's title carries the sensor's pixel count.
 */
#include "lifedetectionwidget.h"

#include "ui_lifedetectionwidget.h"

#include <QMetaType>
#include <QPixmap>

using libtembraqt5::LifeDetectionConfig;

LifeDetectionWidget::LifeDetectionWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::LifeDetectionWidget>())
    , mTitleBase(QStringLiteral("Tembra Life Detection"))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(mTitleBase);
    // The function-local static registers the config type once per process, so queued signals can
    // carry it by name; the variable only holds the result.
    static const int registered = qRegisterMetaType<LifeDetectionConfig>("libtembraqt5::LifeDetectionConfig");
    Q_UNUSED(registered)
}

LifeDetectionWidget::~LifeDetectionWidget() = default;

void LifeDetectionWidget::setPortName(const QString &portName)
{
    // An empty name gives the bare base title; a port "ttyUSB0" gives "(ttyUSB0)Tembra Life
    // Detection", with no space between.
    setWindowTitle(portName.isEmpty() ? mTitleBase : QLatin1Char('(') + portName + QLatin1Char(')') + mTitleBase);
}

void LifeDetectionWidget::setSensorSize(const QSize &size)
{
    // A repeated size or an empty one (zero width or height) leaves the title alone. The product
    // is taken in 64 bits, so 80 x 62 gives 4960 px.
    if (size == mSensorSize || size.isEmpty())
        return;
    mSensorSize = size;
    ui->groupBox_BinaryImage->setTitle(
        QStringLiteral("Binary Image (Total Area: %1 px)").arg(qint64(size.width()) * size.height()));
}

// Shows a record and keeps it whole; the controls' handlers fire on the way (the panel ignores
// those emissions while it copies its kit's settings).
void LifeDetectionWidget::receiveNewLifeDetectionConfig(LifeDetectionConfig newConfig)
{
    ui->groupBox_Config->setChecked(newConfig.isEnabled);
    ui->checkBox_IsCheckArea->setChecked(newConfig.isCheckArea);
    // Each bound is set before its box's value, so the old record's bound does not clamp the new
    // value. With an old maximum of 30 and a new range of 32 to 40, the minimum box first gets 40
    // as its ceiling and then accepts 32.
    ui->doubleSpinBox_MinTemp->setMaximum(newConfig.maxTemp);
    ui->doubleSpinBox_MinTemp->setValue(newConfig.minTemp);
    ui->doubleSpinBox_MaxTemp->setMinimum(newConfig.minTemp);
    ui->doubleSpinBox_MaxTemp->setValue(newConfig.maxTemp);
    ui->doubleSpinBox_MinArea->setMaximum(newConfig.maxArea);
    ui->doubleSpinBox_MinArea->setValue(newConfig.minArea);
    ui->doubleSpinBox_MaxArea->setMinimum(newConfig.minArea);
    ui->doubleSpinBox_MaxArea->setValue(newConfig.maxArea);
    // Assigned last because the handlers fired above have already stored and emitted mixtures of
    // old and new fields; this makes the stored record exactly the received one.
    mConfig = newConfig;
}

void LifeDetectionWidget::receiveNewDisplayImage(QImage qimg)
{
    // A null image gets the text instead of a picture.
    if (qimg.isNull())
        ui->label_Image->setText(QStringLiteral("Life Detection NOT ENABLED."));
    else
        ui->label_Image->setPixmap(QPixmap::fromImage(qimg));
}

void LifeDetectionWidget::on_groupBox_Config_toggled(bool isChecked)
{
    mConfig.isEnabled = isChecked;
    emit newLifeDetectionConfig(mConfig);
}

void LifeDetectionWidget::on_checkBox_IsCheckArea_stateChanged(int arg1)
{
    // The argument is ignored and the box is read back, so only a fully checked state counts as
    // true.
    Q_UNUSED(arg1)
    mConfig.isCheckArea = ui->checkBox_IsCheckArea->isChecked();
    emit newLifeDetectionConfig(mConfig);
}

// Each bound is moved before the field is written, so the partner box never lets the minimum
// pass the maximum.
void LifeDetectionWidget::on_doubleSpinBox_MinTemp_valueChanged(double arg1)
{
    ui->doubleSpinBox_MaxTemp->setMinimum(arg1);
    mConfig.minTemp = arg1;
    emit newLifeDetectionConfig(mConfig);
}

void LifeDetectionWidget::on_doubleSpinBox_MaxTemp_valueChanged(double arg1)
{
    ui->doubleSpinBox_MinTemp->setMaximum(arg1);
    mConfig.maxTemp = arg1;
    emit newLifeDetectionConfig(mConfig);
}

void LifeDetectionWidget::on_doubleSpinBox_MinArea_valueChanged(double arg1)
{
    ui->doubleSpinBox_MaxArea->setMinimum(arg1);
    mConfig.minArea = arg1;
    emit newLifeDetectionConfig(mConfig);
}

void LifeDetectionWidget::on_doubleSpinBox_MaxArea_valueChanged(double arg1)
{
    ui->doubleSpinBox_MinArea->setMaximum(arg1);
    mConfig.maxArea = arg1;
    emit newLifeDetectionConfig(mConfig);
}
