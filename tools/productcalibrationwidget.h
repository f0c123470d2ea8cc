#pragma once

#include "calibrationview.h"
#include "stepclock.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class PanoramicImageLabel;
class QLabel;
class QStandardItemModel;
class QTimer;

namespace Ui {
class ProductCalibrationWidget;
}

// Production calibration of up to four kits: an editable schedule of test steps (ambient and
// black-body temperature, seconds) and rest steps, run on a one-second tick that samples each
// kit's last frame from its tile (PanoramicImageLabel), logs every point, and fits gain and offset
// per kit at the end. The viewer's kit panels follow calibration_triggered to start and stop
// recording.
class ProductCalibrationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProductCalibrationWidget(QWidget *parent = nullptr);
    ~ProductCalibrationWidget() override;

    // The tile of the lowest free slot for this kit panel, or nullptr when all four are taken or
    // no panel is given. The window keeps only the tile, which the main window wires to the kit.
    PanoramicImageLabel *registerViewer(QWidget *panel);

    void addTestStep(float ta, float tbb, unsigned int seconds);
    void addRestStep(unsigned int seconds);
    void appendLog(const QByteArray &text);

    // The slot's peak search and fits, or nullptr for a slot not given out.
    const CalibrationHelper *calibrator(int slot) const;
    QStandardItemModel *scheduleModel() const { return mScheduleModel; }

    // Replaceable seams: where the step clock reads the time, and how a warning reaches the user.
    void setStepTimeSource(StepClock::TimeSource now) { mStepClock.setTimeSource(std::move(now)); }
    using MessageShower = std::function<void(const QString &text)>;
    void setMessageShower(MessageShower show) { mShowMessage = std::move(show); }

signals:
    void calibration_triggered(bool status);

public slots:
    void getFrameFromThermogram();

private slots:
    void on_button_add_schedule_clicked();
    void on_button_remove_schedule_clicked();
    void on_button_insertRest_clicked();
    void on_button_start_clicked();
    void on_checkBox_manually_control_clicked();
    void _scheduleRowMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

private:
    void finishCalibration();
    void sampleView(CalibrationView &view, int row);
    void setRowBackground(int row, const QColor &colour);
    void clearScheduleBackground();
    void clearSamples();
    void showDebugViews(const CalibrationHelper &helper);
    float cellNumber(int row, int column) const;

    std::array<std::unique_ptr<CalibrationView>, 4> mViews;
    QTimer *mTickTimer = nullptr;
    std::unique_ptr<Ui::ProductCalibrationWidget> ui;
    QStandardItemModel *mScheduleModel = nullptr;
    int mViewCount = 0;
    StepClock mStepClock;
    int mCurrentStep = 0;
    bool mSampling = false;
    bool mRunning = false;

    MessageShower mShowMessage;
    bool mMovingRow = false;
    // Top-level debug views of the last point's frame and histogram.
    std::unique_ptr<QLabel> mSourceView;
    std::unique_ptr<QLabel> mHistogramView;
};
