#pragma once

#include "iniparameters.h"
#include "lankitfinder.h"
#include "lifedetectionconfig.h"
#include "serialportentry.h"
#include "tembraenums.h"
#include "thermogramprocessorresult.h"
#include "thermogramrotation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class DisplaySettingsView;
class KitConnection;
class KitDefaultsView;
class LifeDetectionWidget;
class PanoramicImageLabel;
class QCloseEvent;
class Recorder;
class RegisterTestWidget;
class ThermogramViewerWidget;

namespace libtembraqt5 {
enum class FilterLevel;
class TembraDevice;
struct TembraDeviceInfo;
class TembraEvk;
} // namespace libtembraqt5

namespace Ui {
class TembraEvkViewerWidget;
}

// The kit panel: the panel of one evaluation kit, with its controller (TembraEvk), connection
// controls, display (ThermogramViewerWidget), settings, recording (Recorder) and tool windows.
class TembraEvkViewerWidget : public QWidget
{
    Q_OBJECT

public:
    // The serial ports the system lists, in its order.
    using SerialPortSource = std::function<QList<SerialPortEntry>()>;

    explicit TembraEvkViewerWidget(QWidget *parent = nullptr);
    ~TembraEvkViewerWidget() override;

    bool isConnected() const;
    QString getPortName() const;
    void connectPanoramicImageLabel(PanoramicImageLabel *tile);
    void connectThermogramViewerWidget(ThermogramViewerWidget *display);
    void updateUiFromTembraEvkState(libtembraqt5::TembraEvkState state);

    void setCloseWidgetEnabled(bool enabled);
    void setMoveWidgetLeftEnabled(bool enabled);
    void setMoveWidgetRightEnabled(bool enabled);

    void toggleConnection(int interfaceIndex);
    void refreshSerialPorts();
    void startLanSearch();

    // Seams for tests; the defaults are the running program's.
    void setSerialPortSource(SerialPortSource source);
    // Where and how the LAN search looks; for the next search.
    void setLanFinderSettings(const LanKitFinder::Settings &settings);

    libtembraqt5::TembraEvk *controller() const { return mTembraEvk; }
    LifeDetectionWidget *lifeDetectionWindow() const { return mLifeDetectionWidget; }
    RegisterTestWidget *registerWindow() const { return mRegisterTestWidget; }
    Recorder *recorder() const { return mRecorder; }
    // The transport of the current connection attempt or connection, or nullptr.
    libtembraqt5::TembraDevice *transport() const;

signals:
    void widgetMoveLeft();
    void widgetMoveRight();
    void widgetClose();
    void thermogramRotate(libtembraqt5::ThermogramRotation config);
    void thermogramFlip(bool flip);
    void evkConnectionStateChanged(QString portName, bool isConnected);
    void reduceNETDEnable();
    void updateThermogramSize(bool isQuarvel);

public slots:
    bool getIsTestMode();
    bool getIsDeadPixelMode();
    void flipImage();
    void calibration_triggered(bool status);
    void rotateImage();
    void showLifeDetectionWindow();
    void showRegisterReadWriteMenu();
    void testMode();
    void deadPixelMode();
    void reduceNETD_triggered();
    void receiveIniParameters(libtembraqt5::IniParameters ini);

    void receiveNewTembraEvkState(libtembraqt5::TembraEvkState state);
    void receiveNewResult(libtembraqt5::ThermogramProcessorResult newResult);
    void receiveNewFps(double newFps);
    void receiveNewLifeDetectionConfig(libtembraqt5::LifeDetectionConfig config);
    void receiveRecorderPulse(uint sec);
    void receiveRecorderFrames(uint frames);
    void handleRecordFailed(const QString &path, const QString &reason);
    void updateTembraInfo();
    void updateTembraDefaults(bool isForceInit);
    void updateTargetPixel(uint x, uint y);

    void updateGain(int value);
    void updateEmissivity(int value);
    void updateSensitivity(int value);
    void updateTempOffset(int value);
    void updateIsSseEnabled(bool isSseEnabled);
    void updateIsWithWindow(bool isWithWindow);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_toolButton_Connect_clicked();
    void on_pushButton_Connect_clicked();
    void on_toolButton_RefreshSerialPorts_clicked();
    void on_comboBox_Interface_currentIndexChanged(const QString &arg1);
    void on_checkBox_resolve_stateChanged(int arg1);

    void on_checkBox_AutoGainEnabled_toggled(bool checked);
    void on_comboBox_Gain_currentIndexChanged(int index);
    void on_doubleSpinBox_Emissivity_valueChanged(double arg1);
    void on_doubleSpinBox_Sensitivity_valueChanged(double arg1);
    void on_doubleSpinBox_TempOffset_valueChanged(double arg1);
    void on_checkBox_AutoscaleEnabled_stateChanged(int arg1);
    void on_checkBox_RemoveExtremeMinMax_stateChanged(int arg1);
    void on_doubleSpinBox_Pencentile_valueChanged(double arg1);
    void on_doubleSpinBox_ScaleMax_valueChanged(double arg1);
    void on_doubleSpinBox_ScaleMin_valueChanged(double arg1);
    void on_comboBox_ColorPalette_currentIndexChanged(const QString &arg1);
    void on_radioButton_Kelvin_clicked();
    void on_radioButton_DegreeC_clicked();
    void on_radioButton_DegreeF_clicked();
    void on_radioButton_DeciKelvin_clicked();
    void on_radioButton_FilterNone_clicked();
    void on_radioButton_FilterLow_clicked();
    void on_radioButton_FilterHigh_clicked();
    void on_toolButton_FpsDecrease_clicked();
    void on_toolButton_FpsIncrease_clicked();
    void on_pushButton_GetSingle_clicked();
    void on_pushButton_GetContinuous_clicked();
    void on_checkBox_USBHeader_stateChanged(int arg1);
    void on_pushButton_directoryBrowser_clicked();
    void on_pushButton_record_clicked();
    void on_toolButton_MoveWidgetLeft_clicked();
    void on_toolButton_MoveWidgetRight_clicked();
    void on_toolButton_CloseWidget_clicked();

    // A kit the LAN finder found, and the end of its search.
    void uppdateIpList(QString ip);
    void portScanComplete();
    // The kit is reached: titles the tool windows and tells the main window.
    void connectSuccess();
    // What the connection announces.
    void handleKitConnected(const QString &portName);
    void handleKitDisconnected(const QString &portName);
    void handleKitFailed(const QString &portName);
    void handleKitLost(const QString &portName);

private:
    void updateUiFromTembraEvk();
    // Shows a scale range in the two boxes, neither clamped by the other's old value, without
    // reaching the controller.
    void showScaleRange(double low, double high);
    void updateFpsButtons();
    void stepFps(int step);
    // A unit the user chose.
    void chooseTemperatureUnit(libtembraqt5::TemperatureUnit unit);
    void applyFilterLevel(libtembraqt5::FilterLevel level);
    bool noIniDefaults() const;
    // Whether the gain list and the emissivity, sensitivity and offset boxes keep a change to
    // themselves: while the kit's defaults are held back or while the panel only shows a value.
    bool holdsBackCorrections() const;
    void showStatus(const QString &text);
    // Stops the recording once a count reaches the kit's autostop limit of that count.
    void stopRecordingAtLimit(uint reached, int libtembraqt5::TembraDeviceInfo::*limit);

    void forgetFoundKits();

    Ui::TembraEvkViewerWidget *ui;
    // The display deletes itself when the panel closes; results may still arrive until then.
    QPointer<ThermogramViewerWidget> mDisplay;
    LifeDetectionWidget *mLifeDetectionWidget;
    RegisterTestWidget *mRegisterTestWidget;
    libtembraqt5::ThermogramRotation mRotation;
    bool mFlip = false;
    bool mIsUpdatingUi = false;
    libtembraqt5::TembraEvk *mTembraEvk = nullptr;
    Recorder *mRecorder = nullptr;
    KitConnection *mConnection = nullptr;
    std::unique_ptr<DisplaySettingsView> mDisplaySettingsView;
    std::unique_ptr<KitDefaultsView> mDefaultsView;
    LanKitFinder *mLanFinder = nullptr;
    bool mIsRecordAddHeader = true;

    SerialPortSource mSerialPortSource;
};
