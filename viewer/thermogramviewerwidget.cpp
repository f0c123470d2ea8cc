#include "thermogramviewerwidget.h"

#include "ui_thermogramviewerwidget.h"

#include "displayimage.h"
#include "displaymapping.h"
#include "framegeometry.h"
#include "framelayout.h"
#include "opaquebackground.h"
#include "temperatureconversion.h"
#include "thermogramviewerlabel.h"
#include "viewerlog.h"

#include <QMargins>
#include <QRectF>
#include <QResizeEvent>
#include <QVector>

#include <algorithm>

using namespace libtembraqt5;

namespace {

// Supply voltage and die temperature sit in header words 1 and 2.
constexpr size_t kVddWord = 1;

bool isWholeFrame(const Thermogram<float> &frame)
{
    return frame.width > 0 && frame.height > 0 && frame.data.size() >= size_t(frame.width) * frame.height;
}

// 3 x 3 mean; a neighbour beyond the edge is replaced by the centre's column or row.
float meanAround(const Thermogram<float> &frame, int c, int r)
{
    const int w = int(frame.width);
    const int h = int(frame.height);
    float sum = 0.0f;
    for (int dr = -1; dr <= 1; ++dr) {
        const int rr = (r + dr < 0 || r + dr >= h) ? r : r + dr;
        for (int dc = -1; dc <= 1; ++dc) {
            const int cc = (c + dc < 0 || c + dc >= w) ? c : c + dc;
            sum += frame.data[size_t(rr) * size_t(w) + size_t(cc)];
        }
    }
    return sum / 9.0f;
}

// The target centroid on the enlarged image; (0, 0) when the result has none.
QPointF enlargedCentroid(const ThermogramProcessorResult &result)
{
    const unsigned int m = result.windowMultiplier;
    return QPointF(m * result.centroidX, m * result.centroidY);
}

// The longest side of any kit's frame.
constexpr int kLargestSensorSide = std::max(kLayout160x120.columns, kLayout160x120.rows);

} // namespace

ThermogramViewerWidget::ThermogramViewerWidget(QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::ThermogramViewerWidget>())
{
    ui->setupUi(this);
    mWindowMultiplier = 5;
    connect(ui->label_Image, &ThermogramViewerLabel::targetChanged, this,
            &ThermogramViewerWidget::_onDisplayTargetChanged);
    connect(ui->label_Image, &ThermogramViewerLabel::updateTargetonMouseRelease, this,
            &ThermogramViewerWidget::_onMouseReleaseTargetChanged);
    connect(this, &ThermogramViewerWidget::windowMultiplierChanged, ui->label_Image,
            &ThermogramViewerLabel::receiveWindowMultiplierChanged);
    setIsActive(false);
    ui->groupBox_SceneAvgTemp->hide();
    ui->label_SceneMaxTemp->hide();
    ui->label_SceneMinTemp->hide();
    ui->checkBox_EnableSSE->hide();
    ui->checkBox_WithWindow->hide();
    // Their texts change with every frame. Under a transparent label the group box around it
    // paints its whole frame again first, which cost more than the rest of the display's repaint.
    auto *background = new OpaqueBackground(this);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->label_ImageInfo, ui->label_VDDInfo, ui->label_DieTempInfo, ui->label_SceneAvgTemp,
             ui->label_SceneMinTemp, ui->label_SceneMaxTemp, ui->label_ContourPixelCount})
        background->keep(widget);
}

ThermogramViewerWidget::~ThermogramViewerWidget() = default;

ThermogramViewerLabel *ThermogramViewerWidget::imageLabel() const
{
    return ui->label_Image;
}

void ThermogramViewerWidget::receiveNewResult(ThermogramProcessorResult result)
{
    if (!mIsActive)
        return;
    const unsigned int m = result.windowMultiplier;
    QVector<QRectF> faces;
    faces.reserve(static_cast<int>(result.lifeRegions.size()));
    for (const LifeRegion &region : result.lifeRegions)
        faces.append(QRectF(double(m) * region.rect.x, double(m) * region.rect.y, double(m) * region.rect.width,
                            double(m) * region.rect.height));
    ThermogramViewerLabel *label = ui->label_Image;
    // This result's own frame size: another kit may have set the program-wide geometry since.
    label->setSensorSize(QSize(int(result.thermogram.width), int(result.thermogram.height)));
    // Rectangles, then outline and centroid, on one composition of the picture.
    label->receiveDisplayImageWithOverlays(result.image, std::move(faces), result.contour, enlargedCentroid(result));

    mThermogram = std::move(result.thermogram);
    mTemperatureUnit = result.temperatureUnit;
    mTestMode = result.testMode;
    mDeadPixelMode = result.deadPixelMode;
    mDeadPixelCount = result.deadPixelCount;
    mDeadPixels = result.deadPixels;
    mWindowMultiplier = m;
    if (result.testMode) {
        mContourAvgTemp = float(result.contourAvgTemp);
        mContourMinTemp = float(result.contourMinTemp);
        mContourMaxTemp = float(result.contourMaxTemp);
        mContourPixelCount = result.contourPixelCount;
    }

    ui->groupBox_SceneAvgTemp->setVisible(result.testMode);
    // In test mode the target follows the detected outline; clicks must not move it.
    ui->groupBox_Image->setAttribute(Qt::WA_TransparentForMouseEvents, result.testMode);
    updateImageInfo();
    // A frame of another size than assumed, or the outline box shown or hidden, changes what fits.
    keepPictureInRoom(ui->label_Image->rotation());
}

bool ThermogramViewerWidget::hasKeptFrame() const
{
    return isWholeFrame(mThermogram);
}

ThermogramViewerWidget::TargetReading ThermogramViewerWidget::readingAt(const QPoint &displayPoint,
                                                                        const Thermogram<float> &frame,
                                                                        unsigned int multiplier) const
{
    const ThermogramViewerLabel *label = ui->label_Image;
    const QPoint pixel = DisplayMapping::sensorPixelAt(displayPoint, label->rotation(), label->isFlipped(),
                                                       multiplier, int(frame.width), int(frame.height));
    return {unsigned(pixel.x()), unsigned(pixel.y()), meanAround(frame, pixel.x(), pixel.y())};
}

ThermogramViewerWidget::TargetReading
ThermogramViewerWidget::targetReadingOf(const ThermogramProcessorResult &result) const
{
    const Thermogram<float> &frame = result.thermogram;
    if (!isWholeFrame(frame))
        return {mTargetPixelX, mTargetPixelY, 0.0f};
    const QPoint target = ui->label_Image->targetWith(result.image, enlargedCentroid(result),
                                                      QSize(int(frame.width), int(frame.height)));
    if (target.x() >= 0 && target.y() >= 0)
        return readingAt(target, frame, result.windowMultiplier);
    // No target: the display keeps the pixel it read last; another kit's frame may be smaller.
    const int c = std::min(int(mTargetPixelX), int(frame.width) - 1);
    const int r = std::min(int(mTargetPixelY), int(frame.height) - 1);
    return {unsigned(c), unsigned(r), meanAround(frame, c, r)};
}

QString ThermogramViewerWidget::withUnit(double value) const
{
    return QString::number(value, 'f', 1) + QString::fromUtf8(temperatureUnitSymbol(mTemperatureUnit));
}

void ThermogramViewerWidget::updateImageInfo()
{
    const ThermogramViewerLabel *label = ui->label_Image;
    const int tx = label->targetX();
    const int ty = label->targetY();
    if (tx < 0 || ty < 0) {
        ui->label_ImageInfo->setText(QStringLiteral("Left-click to display pixel values."));
        ui->groupBox_ImageInfoAtTarget->setTitle(QStringLiteral("Temperature at Target (X, Y)"));
        return;
    }
    if (!hasKeptFrame()) {
        // A target before the first result or after a disconnection: there is nothing to read.
        ui->groupBox_ImageInfoAtTarget->setTitle(QStringLiteral("Temperature at Target (X, Y)"));
        ui->label_ImageInfo->setText(QStringLiteral("N/A"));
        ui->label_SceneAvgTemp->setText(QStringLiteral("N/A"));
        ui->label_VDDInfo->setText(QStringLiteral("N/A"));
        ui->label_DieTempInfo->setText(QStringLiteral("N/A"));
        return;
    }

    const TargetReading reading = readingAt(QPoint(tx, ty), mThermogram, mWindowMultiplier);
    mTargetPixelX = reading.pixelX;
    mTargetPixelY = reading.pixelY;
    mTargetTemperature = reading.temperature;
    const int c = int(reading.pixelX);
    const int r = int(reading.pixelY);

    if (!mDeadPixelMode) {
        ui->label_ImageInfo->setText(withUnit(mTargetTemperature));
    } else if (mDeadPixelCount < 1) {
        ui->label_ImageInfo->setText(QStringLiteral("No DeadPixel"));
    } else {
        QString text = QString::number(mDeadPixelCount) + QStringLiteral(" DeadPixels");
        if (mDeadPixelCount < 5) {
            text += QStringLiteral(": ");
            for (const QPoint &p : qAsConst(mDeadPixels))
                text += QStringLiteral("(%1, %2) ").arg(p.x()).arg(p.y());
        }
        ui->label_ImageInfo->setText(text);
    }

    ui->label_SceneAvgTemp->setText(withUnit(mContourPixelCount == 0 ? double(mTargetTemperature)
                                                                     : double(mContourAvgTemp)));
    ui->label_SceneMinTemp->setText(QStringLiteral("Min: ") + withUnit(mContourMinTemp));
    ui->label_SceneMaxTemp->setText(QStringLiteral("Max: ") + withUnit(mContourMaxTemp));
    ui->label_ContourPixelCount->setText(QStringLiteral("Pixel Count: ") + QString::number(mContourPixelCount));
    ui->groupBox_ImageInfoAtTarget->setTitle(QStringLiteral("Temperature at Target (%1,%2)").arg(c).arg(r));

    const std::vector<float> &header = mThermogram.header;
    ui->label_VDDInfo->setText(header.size() > kVddWord
                                   ? QString::number(double(header[kVddWord]) / 10000.0, 'f', 2) + QStringLiteral("V")
                                   : QStringLiteral("N/A"));
    if (header.size() > kSensorTemperatureWord) {
        const double dieCelsius = double(sensorWordCelsius(header[kSensorTemperatureWord]));
        ui->label_DieTempInfo->setText(
            withUnit(convertTemperature(dieCelsius, TemperatureUnit::DEGREE_C, mTemperatureUnit)));
    } else {
        ui->label_DieTempInfo->setText(QStringLiteral("N/A"));
    }
}

QSize ThermogramViewerWidget::frameSize() const
{
    // The kept frame's own size once there is one; before that the last parsed frame's.
    if (hasKeptFrame())
        return QSize(int(mThermogram.width), int(mThermogram.height));
    const FrameGeometry geometry = libtembraqt5::frameGeometry();
    return QSize(geometry.THERMOGRAM_COLS, geometry.THERMOGRAM_ROWS);
}

QSize ThermogramViewerWidget::pictureOverhead() const
{
    // The boxes under the picture shrink to their minimum before the picture is cut, so their
    // minimum is what the picture cannot have.
    const QMargins frame = ui->groupBox_Image->contentsMargins();
    const int below = ui->horizontalLayout_TempInfo->minimumSize().height()
                      + ui->groupBox_BasicDieInfo->minimumSizeHint().height();
    return QSize(frame.left() + frame.right(),
                 frame.top() + frame.bottom() + below + 2 * ui->verticalLayout->spacing());
}

QSize ThermogramViewerWidget::minimumSizeHint() const
{
    const QSize overhead = pictureOverhead();
    const int width = std::max({overhead.width() + kLargestSensorSide,
                                ui->horizontalLayout_TempInfo->minimumSize().width(),
                                ui->groupBox_BasicDieInfo->minimumSizeHint().width()});
    return QSize(width, overhead.height() + kLargestSensorSide);
}

int ThermogramViewerWidget::fittingMultiplier(const QSize &size, ThermogramRotation rotation) const
{
    const QSize room = size - pictureOverhead();
    const QSize frame = frameSize();
    const QSize blocks = DisplayMapping::displayBlocks(rotation, std::max(frame.width(), 1), std::max(frame.height(), 1));
    const int fitting = std::min(room.height() / blocks.height(), room.width() / blocks.width());
    // The processor enlarges by 1 to 16 only; a multiplier outside would put the target off the image.
    return std::clamp(fitting, int(kMinWindowMultiplier), int(kMaxWindowMultiplier));
}

void ThermogramViewerWidget::keepPictureInRoom(ThermogramRotation rotation)
{
    // A box just hidden is counted until the layout is done again, which otherwise waits for
    // the event loop.
    layout()->activate();
    const unsigned int multiplier = std::min(mRequestedMultiplier, unsigned(fittingMultiplier(size(), rotation)));
    if (multiplier == mChosenMultiplier)
        return;
    // The label's target is in the coordinates of the picture shown, whose multiplier may not be
    // the last choice (the kit follows a choice a few frames late); as on a resize, the target's
    // pixel is found with the new multiplier once the label has scaled it.
    const unsigned int previous = mWindowMultiplier;
    mChosenMultiplier = multiplier;
    mWindowMultiplier = multiplier;
    emit windowMultiplierChanged(previous, int(multiplier));
}

void ThermogramViewerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize newSize = event->size();
    qCDebug(lcViewer) << "[ThermogramViewerWidget::resizeEvent] New size = " << newSize;
    qCDebug(lcViewer) << "[ThermogramViewerWidget::resizeEvent] groupBox_ImageInfoAtTarget height = "
                      << ui->groupBox_ImageInfoAtTarget->height() << ", label size = " << ui->label_Image->size();
    const int multiplier = fittingMultiplier(newSize, ui->label_Image->rotation());
    qCDebug(lcViewer) << "[ThermogramViewerWidget::resizeEvent] room = " << newSize - pictureOverhead()
                      << ", multiplier = " << multiplier;

    // Until the next picture sizes it, the label takes the display's size.
    ui->label_Image->resize(newSize);
    const unsigned int previous = mWindowMultiplier;
    mWindowMultiplier = unsigned(multiplier);
    mRequestedMultiplier = unsigned(multiplier);
    mChosenMultiplier = unsigned(multiplier);
    emit windowMultiplierChanged(previous, multiplier);
}

void ThermogramViewerWidget::receiveUpdateThermogramSize(bool isQuarvel)
{
    ui->label_Image->setTarget(-1, -1);
    qCDebug(lcViewer) << "ThermogramViewerWidget::receiveUpdateThermogramSize = " << (isQuarvel ? "true" : "false");
    // The announced multiplier where the room holds it, else the largest that fits. The kit's
    // first frame corrects the choice should its size differ from the one assumed here.
    mRequestedMultiplier = isQuarvel ? 2 : 4;
    mChosenMultiplier = std::min(mRequestedMultiplier, unsigned(fittingMultiplier(size(), ui->label_Image->rotation())));
    emit windowMultiplierChanged(mWindowMultiplier, int(mChosenMultiplier));
    ui->label_Image->setTarget(0, 0);
}

void ThermogramViewerWidget::receiveNewOrientation(ThermogramRotation rotation)
{
    keepPictureInRoom(rotation);
}

void ThermogramViewerWidget::receiveNewTembraEvkState(TembraEvkState newState)
{
    switch (newState) {
    case DISCONNECTED:
        setIsActive(false);
        ui->label_Image->clear();
        setImageInfoText(QStringLiteral("Tembra not connected."));
        break;
    case CONNECTED_IDLE: setIsActive(true); break;
    case GETTING_SINGLE:
    case GETTING_CONTINUOUS: break;
    }
}

void ThermogramViewerWidget::setIsActive(bool isActive)
{
    mIsActive = isActive;
    ui->label_Image->setIsActive(isActive);
    if (!isActive)
        mThermogram = Thermogram<float>();
}

void ThermogramViewerWidget::setImageInfoText(QString msgStatus)
{
    ui->label_ImageInfo->setText(msgStatus);
    ui->label_VDDInfo->setText(QStringLiteral("N/A"));
    ui->label_DieTempInfo->setText(QStringLiteral("N/A"));
    ui->label_SceneAvgTemp->setText(QStringLiteral("N/A"));
    ui->label_SceneMinTemp->setText(QStringLiteral("Min: N/A"));
    ui->label_SceneMaxTemp->setText(QStringLiteral("Max: N/A"));
    ui->label_ContourPixelCount->setText(QStringLiteral("Pixel Count: N/A"));
}

void ThermogramViewerWidget::_onDisplayTargetChanged(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    if (mIsActive)
        updateImageInfo();
}

void ThermogramViewerWidget::_onMouseReleaseTargetChanged()
{
    emit targetPixelChanged(mTargetPixelX, mTargetPixelY);
}

void ThermogramViewerWidget::on_checkBox_EnableSSE_toggled(bool checked)
{
    emit isSseEnabled(checked);
    ui->checkBox_WithWindow->setEnabled(checked);
}

void ThermogramViewerWidget::on_checkBox_WithWindow_toggled(bool checked)
{
    emit isWithWindowChanged(checked);
}

void ThermogramViewerWidget::setSseUi(bool sse_enable, bool with_window)
{
    ui->checkBox_EnableSSE->setChecked(sse_enable);
    emit isSseEnabled(sse_enable);
    ui->checkBox_WithWindow->setEnabled(sse_enable);
    ui->checkBox_WithWindow->setChecked(with_window);
    emit isWithWindowChanged(with_window);
}
