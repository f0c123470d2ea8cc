/*
 * Runs one kit panel: it owns the kit controller, the connection that watches it, the recorder, a
 * LAN kit finder and two tool windows, and passes values between the form's controls and the
 * controller. Every processed result reaches receiveNewResult, which feeds the life-detection
 * window, copies an autoscale range into the scale boxes and hands the frame to the recorder; the
 * viewers take their own copy through newResultToShow. A state change goes through
 * updateUiFromTembraEvkState, which lets kitStateControlsOf decide what the form shows and when
 * recording stops. The flag mIsUpdatingUi is shared by all control slots: while it is set they
 * show a value without sending it back to the controller.
 */
#include "tembraevkviewerwidget.h"
#include "ui_tembraevkviewerwidget.h"

#include "displaysettingsview.h"
#include "filterlevelwriter.h"
#include "kitconnection.h"
#include "kitcontrolvalues.h"
#include "kitdefaultsview.h"
#include "kitserialports.h"
#include "kitstatecontrols.h"
#include "kitstateform.h"
#include "lifedetectionwidget.h"
#include "opaquebackground.h"
#include "panoramicimagelabel.h"
#include "recorder.h"
#include "registertestwidget.h"
#include "tembradevice.h"
#include "tembraevk.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"
#include "viewerlog.h"

#include <QCloseEvent>
#include <QIcon>
#include <QScopedValueRollback>
#include <QSettings>
#include <QThread>

using namespace libtembraqt5;

namespace {

// Outer limits of the two scale boxes: from below absolute zero in degrees Fahrenheit up to a
// deci-kelvin reading far above anything a kit sees, so every unit's range fits.
constexpr double kScaleLowest = -460.0;
constexpr double kScaleHighest = 20000.0;

// A user-scope ini file of its own, apart from QtGuiTembra.ini; the connect button reads the
// palette from it and the palette box writes it. Each call opens a fresh QSettings object, and a
// written value is saved when that object is destroyed.
QSettings paletteStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                     QStringLiteral("TembraEvkViewer"));
}

} // namespace

// The two tool windows have no parent, so they open as windows of their own; they and the recorder
// are deleted by hand in the destructor.
TembraEvkViewerWidget::TembraEvkViewerWidget(QWidget *parent)
    : QWidget(parent),
      ui(nullptr),
      mLifeDetectionWidget(new LifeDetectionWidget(nullptr)),
      mRegisterTestWidget(new RegisterTestWidget(nullptr)),
      mRotation(ROTATION_0),
      mSerialPortSource(&systemSerialPorts)
{
    // Takes RECORD_PATH as it is at this moment, so initRecordPath() has to run before a panel is
    // made for the recordings to go to that directory.
    mRecorder = new Recorder(nullptr, RECORD_PATH);

    ui = new Ui::TembraEvkViewerWidget;
    ui->setupUi(this);
    // showStatus and receiveNewResult test this pointer before they use it.
    mDisplay = ui->widget_thermogramviewer;
    ui->groupBox_TCPIP->hide();
    // Its text changes with every frame.
    (new OpaqueBackground(this))->keep(ui->label_FpsDisplay);
    // Index 1 must stay TCP/IP because toggleConnection reads the index, and
    // on_comboBox_Interface_currentIndexChanged compares these exact texts.
    ui->comboBox_Interface->clear();
    ui->comboBox_Interface->addItem(QStringLiteral("USB"));
    ui->comboBox_Interface->addItem(QStringLiteral("TCP/IP"));
    ui->comboBox_ipaddr_hostname->hide();
    // Only the outer ends are set here; the inner ends follow each other, because each box's value
    // becomes the other's bound in the two valueChanged slots.
    ui->doubleSpinBox_ScaleMin->setMinimum(kScaleLowest);
    ui->doubleSpinBox_ScaleMax->setMaximum(kScaleHighest);

    // The tool windows are only closed here, not deleted, so the panel can show them again.
    connect(this, &TembraEvkViewerWidget::widgetClose, mLifeDetectionWidget, &QWidget::close);
    connect(mLifeDetectionWidget, &LifeDetectionWidget::newLifeDetectionConfig, this,
            &TembraEvkViewerWidget::receiveNewLifeDetectionConfig);
    connect(this, &TembraEvkViewerWidget::widgetClose, mRegisterTestWidget, &QWidget::close);
    // These four slots only show the register window's values; see the note above updateGain.
    connect(mRegisterTestWidget, &RegisterTestWidget::gainChange, this, &TembraEvkViewerWidget::updateGain);
    connect(mRegisterTestWidget, &RegisterTestWidget::emissivityChange, this, &TembraEvkViewerWidget::updateEmissivity);
    connect(mRegisterTestWidget, &RegisterTestWidget::sensitivityChange, this,
            &TembraEvkViewerWidget::updateSensitivity);
    connect(mRegisterTestWidget, &RegisterTestWidget::tempOffsetChange, this, &TembraEvkViewerWidget::updateTempOffset);

    mTembraEvk = new TembraEvk(5);
    // Made before the panel listens to the controller: a disconnected kit's transport is
    // forgotten before the panel shows the disconnection.
    mConnection = new KitConnection(mTembraEvk, this);
    // The panel learns of connecting, confirming, losing and failing only through these signals,
    // and it never opens a transport itself.
    connect(mConnection, &KitConnection::connected, this, &TembraEvkViewerWidget::handleKitConnected);
    connect(mConnection, &KitConnection::confirmed, this, &TembraEvkViewerWidget::connectSuccess);
    connect(mConnection, &KitConnection::lost, this, &TembraEvkViewerWidget::handleKitLost);
    connect(mConnection, &KitConnection::failed, this, &TembraEvkViewerWidget::handleKitFailed);
    connect(mConnection, &KitConnection::disconnected, this, &TembraEvkViewerWidget::handleKitDisconnected);
    connect(mConnection, &KitConnection::kitInfoReady, this, &TembraEvkViewerWidget::updateTembraInfo);
    connect(mConnection, &KitConnection::kitDefaultsReady, this, &TembraEvkViewerWidget::updateTembraDefaults);
    // newResultReady comes to the panel for recording and autoscale; the viewers take
    // newResultToShow, which does not carry every result.
    connect(mTembraEvk, &TembraEvk::_stateUpdated, this, &TembraEvkViewerWidget::receiveNewTembraEvkState);
    connect(mTembraEvk, &TembraEvk::newResultReady, this, &TembraEvkViewerWidget::receiveNewResult);
    connect(mTembraEvk, &TembraEvk::guiFpsReady, this, &TembraEvkViewerWidget::receiveNewFps);
    connect(mRegisterTestWidget, &RegisterTestWidget::registerWriteRequest, mTembraEvk,
            &TembraEvk::receiveRegisterWriteRequest);
    connect(mRegisterTestWidget, &RegisterTestWidget::registerReadRequest, mTembraEvk,
            &TembraEvk::receiveRegisterReadRequest);
    connect(mTembraEvk, &TembraEvk::registerReadResultReady, mRegisterTestWidget,
            &RegisterTestWidget::receiveRegisterRead);

    // Both views are handed the same palette box: one shows the controller's palette, the other a
    // kit's default palette.
    mDisplaySettingsView = std::make_unique<DisplaySettingsView>(DisplaySettingsView::Controls{
        ui->radioButton_Kelvin, ui->radioButton_DegreeC, ui->radioButton_DegreeF, ui->radioButton_DeciKelvin,
        ui->label_TempUnitScaleMax, ui->label_TempUnitScaleMin, ui->comboBox_ColorPalette, ui->checkBox_AutoscaleEnabled,
        ui->checkBox_RemoveExtremeMinMax, ui->doubleSpinBox_ScaleMin, ui->doubleSpinBox_ScaleMax});
    mDefaultsView = std::make_unique<KitDefaultsView>(
        KitDefaultsView::Controls{ui->checkBox_AutoGainEnabled, ui->comboBox_Gain, ui->doubleSpinBox_Emissivity,
                                  ui->doubleSpinBox_Sensitivity, ui->doubleSpinBox_TempOffset, ui->comboBox_ColorPalette,
                                  ui->radioButton_FilterNone, ui->radioButton_FilterLow, ui->radioButton_FilterHigh},
        mTembraEvk);

    // The form's own viewer is wired like every other viewer, and it also sets the controller's
    // window multiplier.
    connectThermogramViewerWidget(ui->widget_thermogramviewer);
    connect(ui->widget_thermogramviewer, &ThermogramViewerWidget::windowMultiplierChanged, mTembraEvk,
            &TembraEvk::receiveWindowMulti);

    connect(mRecorder, &Recorder::recordEmitPulseInSec, this, &TembraEvkViewerWidget::receiveRecorderPulse);
    connect(mRecorder, &Recorder::recordEmitPulseInFrames, this, &TembraEvkViewerWidget::receiveRecorderFrames);
    connect(mRecorder, &Recorder::recordFailed, this, &TembraEvkViewerWidget::handleRecordFailed);

    ui->textBrowser_savingPath->setText(RECORD_PATH);
    ui->label_recordstopwatch->setEnabled(false);

    // The new controller is disconnected: this disables the kit's controls.
    updateUiFromTembraEvk();

    // The SPI header stays checked and locked; the header group stays hidden until TCP/IP is
    // chosen and disabled until the Find/Connect button is first used to connect.
    ui->checkBox_SPIHeader->setChecked(true);
    ui->checkBox_SPIHeader->setEnabled(false);
    ui->checkBox_USBHeader->setChecked(false);
    ui->groupBox_dataHeader->hide();
    ui->groupBox_dataHeader->setEnabled(false);

    // Found hosts are appended to the host box one by one; searchFinished puts the Find/Connect
    // button back.
    mLanFinder = new LanKitFinder;
    connect(mLanFinder, &LanKitFinder::kitFound, this, &TembraEvkViewerWidget::uppdateIpList);
    connect(mLanFinder, &LanKitFinder::searchFinished, this, &TembraEvkViewerWidget::portScanComplete);
}

TembraEvkViewerWidget::~TembraEvkViewerWidget()
{
    qCDebug(lcViewer) << "~TembraEvkViewerWidget()";
    // Nothing of a search may call back into a panel that is going away.
    disconnect(mLanFinder, nullptr, this, nullptr);
    // The panel no longer listens to the controller. The connection goes before the controller
    // it watches and takes the kit from it, ending the kit's threads while everything they
    // report to still exists.
    disconnect(mTembraEvk, nullptr, this, nullptr);
    delete mConnection;
    mConnection = nullptr;
    delete mTembraEvk;
    mTembraEvk = nullptr;
    delete ui;
    delete mLifeDetectionWidget;
    delete mRegisterTestWidget;
    // The recorder's timer is its child, so the timer goes with it.
    delete mRecorder;
    delete mLanFinder;
}

// ---- operations for the main window ----

bool TembraEvkViewerWidget::isConnected() const
{
    // Asks the controller, while getPortName asks the connection; the two can differ while a TCP
    // kit waits for its check.
    return mTembraEvk->isConnected();
}

QString TembraEvkViewerWidget::getPortName() const
{
    // Empty while no kit is connected, never the name of a kit that has gone.
    return mConnection->isConnected() ? mConnection->portName() : QString();
}

bool TembraEvkViewerWidget::getIsTestMode()
{
    return mTembraEvk->getIsTestMode();
}

bool TembraEvkViewerWidget::getIsDeadPixelMode()
{
    return mTembraEvk->getIsDeadPixelMode();
}

// The signal carries the new state, not a toggle, so a listener connected later still gets the
// right orientation from the next flip.
void TembraEvkViewerWidget::flipImage()
{
    mFlip = !mFlip;
    emit thermogramFlip(mFlip);
}

// A click toggles the button and then runs on_pushButton_record_clicked, so status true starts
// recording and false stops it; when the button already matches status, nothing happens.
void TembraEvkViewerWidget::calibration_triggered(bool status)
{
    const bool checked = ui->pushButton_record->isChecked();
    if ((status && !checked) || (!status && checked))
        ui->pushButton_record->click();
}

// A tile gets states, results to show, orientation, flips, moves and the close; it sends nothing
// back to the panel.
void TembraEvkViewerWidget::connectPanoramicImageLabel(PanoramicImageLabel *tile)
{
    connect(mTembraEvk, &TembraEvk::_stateUpdated, tile, &PanoramicImageLabel::receiveNewTembraEvkState);
    connect(mTembraEvk, &TembraEvk::newResultToShow, tile, &PanoramicImageLabel::receiveNewResult);
    connect(this, &TembraEvkViewerWidget::thermogramRotate, tile, &PanoramicImageLabel::receiveNewOrientation);
    connect(this, &TembraEvkViewerWidget::thermogramFlip, tile, &PanoramicImageLabel::receiveFlip);
    connect(this, &TembraEvkViewerWidget::widgetMoveLeft, tile, &PanoramicImageLabel::movingLeft);
    connect(this, &TembraEvkViewerWidget::widgetMoveRight, tile, &PanoramicImageLabel::movingRight);
    connect(this, &TembraEvkViewerWidget::widgetClose, tile, &PanoramicImageLabel::closing);
}

// Rotation goes to both the label and the viewer, while a flip only goes to the label; on close
// the viewer deletes itself later.
void TembraEvkViewerWidget::connectThermogramViewerWidget(ThermogramViewerWidget *display)
{
    ThermogramViewerLabel *label = display->imageLabel();
    connect(mTembraEvk, &TembraEvk::_stateUpdated, display, &ThermogramViewerWidget::receiveNewTembraEvkState);
    // A result that came too late is recorded (the panel's own slot) but not shown.
    connect(mTembraEvk, &TembraEvk::newResultToShow, display, &ThermogramViewerWidget::receiveNewResult);
    connect(this, &TembraEvkViewerWidget::thermogramRotate, label, &ThermogramViewerLabel::receiveNewOrientation);
    connect(this, &TembraEvkViewerWidget::thermogramRotate, display, &ThermogramViewerWidget::receiveNewOrientation);
    connect(this, &TembraEvkViewerWidget::thermogramFlip, label, &ThermogramViewerLabel::receiveFlip);
    connect(this, &TembraEvkViewerWidget::widgetClose, display, &QObject::deleteLater);
    connect(this, &TembraEvkViewerWidget::updateThermogramSize, display,
            &ThermogramViewerWidget::receiveUpdateThermogramSize);
    connect(display, &ThermogramViewerWidget::targetPixelChanged, this, &TembraEvkViewerWidget::updateTargetPixel);
    connect(this, &TembraEvkViewerWidget::reduceNETDEnable, label, &ThermogramViewerLabel::receiveReduceNETD);
    connect(display, &ThermogramViewerWidget::isWithWindowChanged, this, &TembraEvkViewerWidget::updateIsWithWindow);
    connect(display, &ThermogramViewerWidget::isSseEnabled, this, &TembraEvkViewerWidget::updateIsSseEnabled);
    connect(mTembraEvk, &TembraEvk::getSseIni, display, &ThermogramViewerWidget::setSseUi);
}

void TembraEvkViewerWidget::setCloseWidgetEnabled(bool enabled)
{
    ui->toolButton_CloseWidget->setEnabled(enabled);
}

void TembraEvkViewerWidget::setMoveWidgetLeftEnabled(bool enabled)
{
    ui->toolButton_MoveWidgetLeft->setEnabled(enabled);
}

void TembraEvkViewerWidget::setMoveWidgetRightEnabled(bool enabled)
{
    ui->toolButton_MoveWidgetRight->setEnabled(enabled);
}

// widgetClose closes the tool windows, tells the tiles and schedules the form's viewer for
// deletion before the event is accepted.
void TembraEvkViewerWidget::closeEvent(QCloseEvent *event)
{
    emit widgetClose();
    event->accept();
}

// ---- state display ----

void TembraEvkViewerWidget::receiveNewTembraEvkState(TembraEvkState state)
{
    updateUiFromTembraEvkState(state);
}

// The order is kept: a recording may stop before the form changes or after it, as the state's
// controls say, found hosts are dropped before the form is shown, and ports are listed last.
void TembraEvkViewerWidget::updateUiFromTembraEvkState(TembraEvkState state)
{
    qCDebug(lcViewer) << "updateUiFromTembraEvkState:" << kitStateName(state);
    const KitStateControls c = kitStateControlsOf(state, ui->checkBox_resolve->isChecked());
    if (c.recordingStop == RecordingStop::BEFORE_CONTROLS && mRecorder->isRecording())
        on_pushButton_record_clicked();
    if (c.forgetsFoundKits)
        forgetFoundKits();
    showKitStateInForm(*ui, c);
    if (c.recordingStop == RecordingStop::AFTER_CONTROLS && mRecorder->isRecording())
        on_pushButton_record_clicked();
    if (c.showsFpsSteps)
        updateFpsButtons();
    if (c.closesToolWindows) {
        mLifeDetectionWidget->close();
        mRegisterTestWidget->close();
    }
    if (c.refreshesPorts)
        refreshSerialPorts();
}

// ---- connecting ----

void TembraEvkViewerWidget::setSerialPortSource(SerialPortSource source)
{
    mSerialPortSource = std::move(source);
}

// Without a source the list is empty, so the placeholder item is shown and Connect stays disabled,
// since that item is no port.
void TembraEvkViewerWidget::refreshSerialPorts()
{
    qCDebug(lcViewer) << "refreshSerialPorts()";
    ui->comboBox_SerialPortList->clear();
    ui->comboBox_SerialPortList->addItems(
        kitSerialPortNames(mSerialPortSource ? mSerialPortSource() : QList<SerialPortEntry>()));
    if (ui->comboBox_SerialPortList->count() > 0) {
        ui->comboBox_SerialPortList->setCurrentIndex(0);
        ui->toolButton_Connect->setEnabled(true);
    } else {
        ui->comboBox_SerialPortList->addItem(QStringLiteral("No suitable port found!"));
        ui->toolButton_Connect->setEnabled(false);
    }
}

// Status text goes into the viewer's image info line, not into a label of the panel.
void TembraEvkViewerWidget::showStatus(const QString &text)
{
    if (mDisplay)
        mDisplay->setImageInfoText(text);
}

// Null while no kit is connected; every caller tests it first.
libtembraqt5::TembraDevice *TembraEvkViewerWidget::transport() const
{
    return mConnection->transport();
}

// A connected kit is always disconnected, whatever the index. A TCP name is the chosen host joined
// with the finder's probe port as "host:port" when resolving, otherwise the typed address. After a
// successful connect, continuous capture is toggled, a serial link switches to degrees Celsius,
// and the interface box is locked until handleKitDisconnected or handleKitFailed unlocks it.
void TembraEvkViewerWidget::toggleConnection(int interfaceIndex)
{
    if (mConnection->isConnected()) {
        mConnection->disconnectKit();
        return;
    }
    const bool tcp = interfaceIndex == 1;
    QString name = ui->comboBox_SerialPortList->currentText();
    if (tcp) {
        ui->checkBox_SPIHeader->setChecked(false); // as a new TCP transport's USB-header flag starts
        name = ui->checkBox_resolve->isChecked() ? QStringLiteral("%1:%2")
                                                       .arg(ui->comboBox_ipaddr_hostname->currentText())
                                                       .arg(mLanFinder->settings().probePort)
                                                 : ui->lineEdit_ipaddr->text();
        ui->checkBox_USBHeader->setChecked(true);
    }
    if (!mConnection->connectKit(tcp ? KitConnection::Interface::TCP : KitConnection::Interface::SERIAL, name))
        return;
    mTembraEvk->toggleGettingContinuous();
    if (!tcp)
        ui->radioButton_DegreeC->click();
    // On either link the box starts checked while the processor starts without it.
    mTembraEvk->setRemoveExtremeMinMax(ui->checkBox_RemoveExtremeMinMax->isChecked());
    ui->comboBox_Interface->setEnabled(false);
}

// A serial kit counts as confirmed at once; a TCP kit once the connection check sees it connected.
void TembraEvkViewerWidget::handleKitConnected(const QString &portName)
{
    if (mConnection->interface() == KitConnection::Interface::SERIAL)
        connectSuccess();
    else
        emit evkConnectionStateChanged(portName, true);
}

// The tool windows learn the port name only once the kit is confirmed.
void TembraEvkViewerWidget::connectSuccess()
{
    const QString name = mConnection->portName();
    mLifeDetectionWidget->setPortName(name);
    mRegisterTestWidget->setPortName(name);
    emit evkConnectionStateChanged(name, true);
}

// The main window is told first; the panel then lets the user choose another interface.
void TembraEvkViewerWidget::handleKitDisconnected(const QString &portName)
{
    emit evkConnectionStateChanged(portName, false);
    ui->comboBox_Interface->setEnabled(true);
}

// A failed open never reached connected, so only the interface box and the status line change.
void TembraEvkViewerWidget::handleKitFailed(const QString &portName)
{
    ui->comboBox_Interface->setEnabled(true);
    showStatus(tr("Could not open %1!").arg(portName));
}

void TembraEvkViewerWidget::handleKitLost(const QString &portName)
{
    showStatus(tr("Connection to %1 lost.").arg(portName));
}

// The palette is applied after the toggle, on connect and on disconnect alike. Setting the text
// runs the palette slot, which saves the same text again and sends it to the controller; a text
// that is not in the box leaves the selection as it was.
void TembraEvkViewerWidget::on_toolButton_Connect_clicked()
{
    toggleConnection(ui->comboBox_Interface->currentIndex());
    const QString palette = paletteStore().value(QStringLiteral("ColorPalette"), QStringLiteral("HEATED_IRON")).toString();
    ui->comboBox_ColorPalette->setCurrentText(palette);
}

// Connects (or disconnects) at once when resolving is off, a kit is connected, or a finished
// search has left hosts in the box; otherwise a click starts a search and the button stays
// disabled until the search ends, so the next click connects to the chosen host.
void TembraEvkViewerWidget::on_pushButton_Connect_clicked()
{
    const bool searchFound =
        !mLanFinder->isSearching() && mLanFinder->foundCount() > 0 && ui->comboBox_ipaddr_hostname->count() > 0;
    if (!ui->checkBox_resolve->isChecked() || mTembraEvk->isConnected() || searchFound) {
        ui->groupBox_dataHeader->setEnabled(true);
        toggleConnection(ui->comboBox_Interface->currentIndex());
        return;
    }
    ui->pushButton_Connect->setText(QStringLiteral("Finding"));
    ui->pushButton_Connect->setEnabled(false);
    startLanSearch();
}

void TembraEvkViewerWidget::on_toolButton_RefreshSerialPorts_clicked()
{
    refreshSerialPorts();
}

// Selected by text, so any other text changes nothing.
void TembraEvkViewerWidget::on_comboBox_Interface_currentIndexChanged(const QString &arg1)
{
    if (arg1 == QLatin1String("USB")) {
        ui->groupBox_TCPIP->hide();
        ui->groupBox_SerialPort->show();
        ui->groupBox_dataHeader->hide();
    } else if (arg1 == QLatin1String("TCP/IP")) {
        // Hidden first: showing lays the window out at once, and with both groups shown it
        // would widen the window for good.
        ui->groupBox_SerialPort->hide();
        ui->groupBox_TCPIP->show();
        ui->groupBox_dataHeader->show();
    }
}

// Turning resolving on drops the hosts of an earlier search, unless a search is still running.
void TembraEvkViewerWidget::on_checkBox_resolve_stateChanged(int arg1)
{
    if (arg1 == Qt::Checked) {
        ui->pushButton_Connect->setText(QStringLiteral("Find"));
        ui->lineEdit_ipaddr->hide();
        ui->comboBox_ipaddr_hostname->show();
        forgetFoundKits();
    } else {
        ui->pushButton_Connect->setText(QStringLiteral("Connect"));
        ui->lineEdit_ipaddr->show();
        ui->comboBox_ipaddr_hostname->hide();
    }
}

// ---- LAN discovery ----

void TembraEvkViewerWidget::setLanFinderSettings(const LanKitFinder::Settings &settings)
{
    mLanFinder->setSettings(settings);
}

// The box is cleared before the start, so it holds only this search's hosts. When no search can
// start, the button is restored here, as portScanComplete would.
void TembraEvkViewerWidget::startLanSearch()
{
    ui->comboBox_ipaddr_hostname->clear();
    if (mLanFinder->start())
        return;
    qCWarning(lcViewer) << "[TembraEvkViewerWidget::startLanSearch] No local IPv4 network to search";
    ui->pushButton_Connect->setText(QStringLiteral("Find"));
    ui->pushButton_Connect->setEnabled(true);
}

// The found-host list and the search counts start again, unless a search is still filling them.
void TembraEvkViewerWidget::forgetFoundKits()
{
    if (mLanFinder->isSearching())
        return;
    ui->comboBox_ipaddr_hostname->clear();
    mLanFinder->clearCounts();
}

// Hosts are listed in the order the finder reports them; the first is chosen when the search ends.
void TembraEvkViewerWidget::uppdateIpList(QString ip)
{
    ui->comboBox_ipaddr_hostname->addItem(QStringLiteral("%1").arg(ip));
}

// Found hosts and resolving on: "Connect" with the first host chosen; resolving on and nothing
// found: "Find" to search again; resolving off: "Connect".
void TembraEvkViewerWidget::portScanComplete()
{
    if (mLanFinder->foundCount() > 0 && ui->checkBox_resolve->isChecked()) {
        ui->pushButton_Connect->setText(QStringLiteral("Connect"));
        ui->comboBox_ipaddr_hostname->setCurrentIndex(0);
    } else if (ui->checkBox_resolve->isChecked()) {
        ui->pushButton_Connect->setText(QStringLiteral("Find"));
    } else {
        ui->pushButton_Connect->setText(QStringLiteral("Connect"));
    }
    ui->pushButton_Connect->setEnabled(true);
}

// ---- controls ----

bool TembraEvkViewerWidget::noIniDefaults() const
{
    // With no transport there are no ini defaults, so corrections are held back while no kit is
    // connected.
    const TembraDevice *device = mConnection->transport();
    return !device || device->noIniDefaults();
}

// Gain, emissivity, sensitivity and temperature offset reach the kit only after
// updateTembraDefaults has shown the kit's defaults and cleared the device's flag; an edit before
// that only changes the box.
bool TembraEvkViewerWidget::holdsBackCorrections() const
{
    return mIsUpdatingUi || noIniDefaults();
}

// The flag covers the whole pass, so nothing this shows is sent back to the controller.
void TembraEvkViewerWidget::updateUiFromTembraEvk()
{
    mIsUpdatingUi = true;
    mLifeDetectionWidget->receiveNewLifeDetectionConfig(mTembraEvk->getLifeDetectionConfig());
    mDisplaySettingsView->show(*mTembraEvk);
    updateUiFromTembraEvkState(mTembraEvk->getState());
    mIsUpdatingUi = false;
}

// The rollback restores the earlier value, so a call made inside another guarded update does not
// end that update's guard early.
void TembraEvkViewerWidget::showScaleRange(double low, double high)
{
    const QScopedValueRollback<bool> guard(mIsUpdatingUi, true);
    mDisplaySettingsView->showScaleRange(low, high);
}

// A larger divider gives fewer frames: increasing is disabled at the smallest divider, decreasing
// at the largest.
void TembraEvkViewerWidget::updateFpsButtons()
{
    const int divider = mTembraEvk->getFpsDivider();
    const QPair<int, int> range = mTembraEvk->getFpsDividerRange();
    ui->toolButton_FpsIncrease->setEnabled(divider != range.first);
    ui->toolButton_FpsDecrease->setEnabled(divider != range.second);
}

// Out of range, nothing changes. For example, divider 2 in range (1, 4) with step -1 gives 1: the
// filter depth of divider 2 is set first, and then the divider becomes 1.
void TembraEvkViewerWidget::stepFps(int step)
{
    const int divider = mTembraEvk->getFpsDivider();
    qCDebug(lcViewer) << (step > 0 ? "Decrease Fps, Divider = " : "Increase Fps, Divider = ") << divider;
    const int next = divider + step;
    const QPair<int, int> range = mTembraEvk->getFpsDividerRange();
    if (next < range.first || next > range.second)
        return;
    mTembraEvk->setTemporalFilterDepth(temporalFilterDepthOfFpsDivider(divider));
    mTembraEvk->setFpsDivider(next);
    updateFpsButtons();
}

// The waits run on the GUI thread, so the window does not respond while the levels are written.
void TembraEvkViewerWidget::applyFilterLevel(FilterLevel level)
{
    // The kit needs time between some register writes; without one there is nothing to wait for.
    writeFilterLevel(*mTembraEvk, level, [this](int ms) {
        if (transport())
            QThread::msleep(static_cast<unsigned long>(ms));
    });
}

// Only the UI-update flag is checked here, not the missing ini defaults, so this box reaches the
// kit before its defaults are shown.
void TembraEvkViewerWidget::on_checkBox_AutoGainEnabled_toggled(bool checked)
{
    qCDebug(lcViewer) << "on_checkBox_AutoGainEnabled_toggled";
    if (mIsUpdatingUi)
        return;
    if (checked)
        mTembraEvk->requestAutoGain();
    else
        mTembraEvk->setGain(3);
}

// The list index is sent as the gain value, so the list's order has to match the kit's gain codes.
void TembraEvkViewerWidget::on_comboBox_Gain_currentIndexChanged(int index)
{
    qCDebug(lcViewer) << "on_comboBox_Gain_currentIndexChanged";
    if (!holdsBackCorrections())
        mTembraEvk->setGain(index);
}

void TembraEvkViewerWidget::on_doubleSpinBox_Emissivity_valueChanged(double arg1)
{
    if (!holdsBackCorrections())
        mTembraEvk->setEmissivity(arg1);
}

void TembraEvkViewerWidget::on_doubleSpinBox_Sensitivity_valueChanged(double arg1)
{
    if (!holdsBackCorrections())
        mTembraEvk->setSensitivity(arg1);
}

void TembraEvkViewerWidget::on_doubleSpinBox_TempOffset_valueChanged(double arg1)
{
    if (!holdsBackCorrections())
        mTembraEvk->setTempOffset(arg1);
}

// Manual bounds are editable only without autoscale; extreme removal and percentile apply only
// with it.
void TembraEvkViewerWidget::on_checkBox_AutoscaleEnabled_stateChanged(int)
{
    const bool autoscale = ui->checkBox_AutoscaleEnabled->isChecked();
    ui->doubleSpinBox_ScaleMin->setEnabled(!autoscale);
    ui->doubleSpinBox_ScaleMax->setEnabled(!autoscale);
    ui->checkBox_RemoveExtremeMinMax->setEnabled(autoscale);
    ui->doubleSpinBox_Pencentile->setEnabled(autoscale);
    if (!mIsUpdatingUi)
        mTembraEvk->setAutoscaleEnabled(autoscale);
}

// Sent to the controller even during a UI update, unlike the other display settings.
void TembraEvkViewerWidget::on_checkBox_RemoveExtremeMinMax_stateChanged(int)
{
    ui->checkBox_RemoveExtremeMinMax->setEnabled(ui->checkBox_AutoscaleEnabled->isChecked());
    mTembraEvk->setRemoveExtremeMinMax(ui->checkBox_RemoveExtremeMinMax->isChecked());
}

void TembraEvkViewerWidget::on_doubleSpinBox_Pencentile_valueChanged(double)
{
    mTembraEvk->setPercentile(ui->doubleSpinBox_Pencentile->value());
}

// Each box bounds the other, so the minimum can never pass the maximum: a maximum set to 30 caps
// the minimum at 30. With autoscale on, the range comes from results instead.
void TembraEvkViewerWidget::on_doubleSpinBox_ScaleMax_valueChanged(double arg1)
{
    ui->doubleSpinBox_ScaleMin->setMaximum(arg1);
    if (!mIsUpdatingUi && !mTembraEvk->getIsAutoscale())
        mTembraEvk->setScaleRange(ui->doubleSpinBox_ScaleMin->value(), arg1);
}

// Mirrors the maximum box: the new minimum becomes the maximum's lower bound.
void TembraEvkViewerWidget::on_doubleSpinBox_ScaleMin_valueChanged(double arg1)
{
    ui->doubleSpinBox_ScaleMax->setMinimum(arg1);
    if (!mIsUpdatingUi && !mTembraEvk->getIsAutoscale())
        mTembraEvk->setScaleRange(arg1, ui->doubleSpinBox_ScaleMax->value());
}

// Skipped during a UI update so that showing a palette neither saves it nor sends it back.
void TembraEvkViewerWidget::on_comboBox_ColorPalette_currentIndexChanged(const QString &arg1)
{
    qCDebug(lcViewer) << "on_comboBox_ColorPalette_currentIndexChanged" << arg1;
    if (mIsUpdatingUi)
        return;
    paletteStore().setValue(QStringLiteral("ColorPalette"), arg1);
    mTembraEvk->setColorPalette(arg1);
}

void TembraEvkViewerWidget::on_radioButton_Kelvin_clicked()
{
    chooseTemperatureUnit(TemperatureUnit::KELVIN);
}

void TembraEvkViewerWidget::on_radioButton_DegreeC_clicked()
{
    chooseTemperatureUnit(TemperatureUnit::DEGREE_C);
}

void TembraEvkViewerWidget::on_radioButton_DegreeF_clicked()
{
    chooseTemperatureUnit(TemperatureUnit::DEGREE_F);
}

void TembraEvkViewerWidget::on_radioButton_DeciKelvin_clicked()
{
    chooseTemperatureUnit(TemperatureUnit::DECI_KELVIN);
}

// The whole form is shown again so the scale boxes and unit labels take the new unit.
void TembraEvkViewerWidget::chooseTemperatureUnit(TemperatureUnit unit)
{
    mTembraEvk->setTemperatureUnit(unit);
    updateUiFromTembraEvk();
}

void TembraEvkViewerWidget::on_radioButton_FilterNone_clicked()
{
    applyFilterLevel(FilterLevel::NONE);
}

void TembraEvkViewerWidget::on_radioButton_FilterLow_clicked()
{
    applyFilterLevel(FilterLevel::LOW);
}

void TembraEvkViewerWidget::on_radioButton_FilterHigh_clicked()
{
    applyFilterLevel(FilterLevel::HIGH);
}

void TembraEvkViewerWidget::on_toolButton_FpsDecrease_clicked()
{
    stepFps(+1);
}

void TembraEvkViewerWidget::on_toolButton_FpsIncrease_clicked()
{
    stepFps(-1);
}

void TembraEvkViewerWidget::on_pushButton_GetSingle_clicked()
{
    qCDebug(lcViewer) << "on_pushButton_GetSingle_clicked";
    mTembraEvk->getSingle();
}

void TembraEvkViewerWidget::on_pushButton_GetContinuous_clicked()
{
    mTembraEvk->toggleGettingContinuous();
}

void TembraEvkViewerWidget::on_checkBox_USBHeader_stateChanged(int)
{
    mConnection->setUsbHeader(ui->checkBox_USBHeader->isChecked());
}

void TembraEvkViewerWidget::on_pushButton_directoryBrowser_clicked()
{
    ui->textBrowser_savingPath->setText(mRecorder->chooseRecordDirectory());
}

void TembraEvkViewerWidget::on_toolButton_MoveWidgetLeft_clicked()
{
    emit widgetMoveLeft();
}

void TembraEvkViewerWidget::on_toolButton_MoveWidgetRight_clicked()
{
    emit widgetMoveRight();
}

// Continuous capture is stopped before the close is announced.
void TembraEvkViewerWidget::on_toolButton_CloseWidget_clicked()
{
    if (mTembraEvk->getState() == GETTING_CONTINUOUS)
        mTembraEvk->toggleGettingContinuous();
    emit widgetClose();
}

void TembraEvkViewerWidget::rotateImage()
{
    // A quarter turn clockwise; the fourth brings the picture back upright.
    mRotation = ThermogramRotation((mRotation + 1) % 4);
    emit thermogramRotate(mRotation);
}

void TembraEvkViewerWidget::showLifeDetectionWindow()
{
    mLifeDetectionWidget->show();
}

void TembraEvkViewerWidget::showRegisterReadWriteMenu()
{
    mRegisterTestWidget->show();
}

// Test mode and dead-pixel mode never stay on together; entering test mode selects the low filter,
// and leaving dead-pixel mode re-sends the connection state so the main window can refresh its
// menu.
void TembraEvkViewerWidget::testMode()
{
    mTembraEvk->setTestMode(!mTembraEvk->getIsTestMode());
    if (mTembraEvk->getIsTestMode())
        ui->radioButton_FilterLow->click();
    if (mTembraEvk->getIsDeadPixelMode()) {
        mTembraEvk->setDeadPixelMode(false);
        emit evkConnectionStateChanged(mConnection->portName(), true);
    }
}

// Mirrors testMode: entering dead-pixel mode selects no filter and ends test mode.
void TembraEvkViewerWidget::deadPixelMode()
{
    mTembraEvk->setDeadPixelMode(!mTembraEvk->getIsDeadPixelMode());
    if (mTembraEvk->getIsDeadPixelMode())
        ui->radioButton_FilterNone->click();
    if (mTembraEvk->getIsTestMode()) {
        mTembraEvk->setTestMode(false);
        emit evkConnectionStateChanged(mConnection->portName(), true);
    }
}

// The signal carries no state; each label flips its own setting, so labels and controller stay in
// step only while every change passes through here.
void TembraEvkViewerWidget::reduceNETD_triggered()
{
    mTembraEvk->setReduceNetd(!mTembraEvk->getIsReduceNetd());
    emit reduceNETDEnable();
}

void TembraEvkViewerWidget::updateIsSseEnabled(bool isSseEnabled)
{
    mTembraEvk->setSseEnabled(isSseEnabled);
}

void TembraEvkViewerWidget::updateIsWithWindow(bool isWithWindow)
{
    mTembraEvk->setWithWindow(isWithWindow);
}

// The four slots of the register window: the kit has the register's new value already, so the
// controls only show it; sending it again through them would write the register twice (and the
// gain controls would write other values on the way).
void TembraEvkViewerWidget::updateGain(int value)
{
    const QScopedValueRollback<bool> guard(mIsUpdatingUi, true);
    const GainControl gain = gainControlOfCode(value);
    ui->checkBox_AutoGainEnabled->setChecked(gain.isAuto);
    if (!gain.isAuto)
        ui->comboBox_Gain->setCurrentIndex(gain.listIndex);
    qCDebug(lcViewer) << "updateGain: " << value;
}

void TembraEvkViewerWidget::updateEmissivity(int value)
{
    const QScopedValueRollback<bool> guard(mIsUpdatingUi, true);
    ui->doubleSpinBox_Emissivity->setMaximum(emissivityMaximumOf(value));
    ui->doubleSpinBox_Emissivity->setValue(value);
    qCDebug(lcViewer) << "updateEmissivity: " << value;
}

void TembraEvkViewerWidget::updateSensitivity(int value)
{
    const QScopedValueRollback<bool> guard(mIsUpdatingUi, true);
    ui->doubleSpinBox_Sensitivity->setValue(sensitivityOfRegisterValue(value));
    qCDebug(lcViewer) << "updateSensitivity: " << value;
}

void TembraEvkViewerWidget::updateTempOffset(int value)
{
    const QScopedValueRollback<bool> guard(mIsUpdatingUi, true);
    const double offset = tempOffsetOfRegisterValue(value);
    ui->doubleSpinBox_TempOffset->setValue(offset);
    qCDebug(lcViewer) << "updateTempOffset: " << offset;
}

// ---- results, recording, identity and defaults ----

void TembraEvkViewerWidget::receiveNewResult(ThermogramProcessorResult newResult)
{
    // The sensor size is passed on with every result, and the image only while the window is
    // visible.
    mLifeDetectionWidget->setSensorSize(QSize(int(newResult.thermogram.width), int(newResult.thermogram.height)));
    if (mLifeDetectionWidget->isVisible())
        mLifeDetectionWidget->receiveNewDisplayImage(newResult.lifeDetectionImage);
    // The range is shown under the guard so the scale boxes do not send it back, then given to the
    // controller directly.
    if (newResult.autoscale) {
        showScaleRange(newResult.scaleMin, newResult.scaleMax);
        mTembraEvk->setScaleRange(newResult.scaleMin, newResult.scaleMax);
    }
    // Lines are written only with a transport, since the kit name in each line's file name comes
    // from the connection.
    if (mRecorder->isRecording() && mConnection->transport()) {
        // The display may not have taken this result yet; the target is read on the result itself,
        // so each line carries its own frame's target (also after a unit switch, and when the
        // target follows the detected outline).
        ThermogramViewerWidget::TargetReading target;
        if (mDisplay)
            target = mDisplay->targetReadingOf(newResult);
        mRecorder->recordFrame(mConnection->recordKitName(), newResult.thermogram, mIsRecordAddHeader, target.pixelX,
                               target.pixelY, target.temperature);
    }
}

void TembraEvkViewerWidget::receiveNewFps(double newFps)
{
    ui->label_FpsDisplay->setText(QString::number(newFps, 'f', 1));
}

void TembraEvkViewerWidget::receiveNewLifeDetectionConfig(LifeDetectionConfig config)
{
    if (!mIsUpdatingUi)
        mTembraEvk->setLifeDetectionConfig(config);
}

void TembraEvkViewerWidget::receiveIniParameters(IniParameters ini)
{
    mTembraEvk->setHeatupCompensation(ini);
    mTembraEvk->setSseParameters(ini);
    mTembraEvk->setIniDefaults(ini);
    mIsRecordAddHeader = ini.record_add_header;
    if (mTembraEvk->isConnected())
        mTembraEvk->applyIniDefaultsToDevice();
}

// The click has toggled the button already. An unchecked button, or a recorder that is already
// running, stops; the latter case covers calls from code while the button is still checked, such
// as the automatic limits.
void TembraEvkViewerWidget::on_pushButton_record_clicked()
{
    if (!ui->pushButton_record->isChecked() || mRecorder->isRecording()) {
        ui->pushButton_record->setChecked(false);
        mRecorder->stopRecording();
        ui->pushButton_record->setIcon(QIcon(QStringLiteral(":/images/rec_black.png")));
        ui->label_recordstopwatch->setText(QStringLiteral("00:00"));
        ui->label_recordstopwatch->setStyleSheet(QStringLiteral("QLabel { color : black; }"));
    } else {
        mRecorder->startRecording();
        ui->pushButton_record->setIcon(QIcon(QStringLiteral(":/images/rec_red.png")));
        ui->label_recordstopwatch->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    }
}

// Unchecking first matters: the recorder no longer records, so with the button still checked the
// click handler would start a new recording.
void TembraEvkViewerWidget::handleRecordFailed(const QString &path, const QString &reason)
{
    // The recorder has stopped already; the button and the stopwatch follow, and the user sees why.
    qCWarning(lcViewer) << "[TembraEvkViewerWidget::handleRecordFailed]" << path << reason;
    ui->pushButton_record->setChecked(false);
    on_pushButton_record_clicked();
    ui->textBrowser_savingPath->setText(tr("Recording stopped: %1 (%2)").arg(reason, path));
}

// Minutes do not wrap into hours: 3725 seconds show as "62:05".
void TembraEvkViewerWidget::receiveRecorderPulse(uint sec)
{
    ui->label_recordstopwatch->setText(QStringLiteral("%1:%2")
                                           .arg(sec / 60, 2, 10, QLatin1Char('0'))
                                           .arg(sec % 60, 2, 10, QLatin1Char('0')));
    stopRecordingAtLimit(sec, &TembraDeviceInfo::mRecordingAutostopBySec);
}

// Counts written lines, so a failed write does not bring the frame limit closer.
void TembraEvkViewerWidget::receiveRecorderFrames(uint frames)
{
    stopRecordingAtLimit(frames, &TembraDeviceInfo::mRecordingAutostopByFrames);
}

// A limit of 0 is none.
void TembraEvkViewerWidget::stopRecordingAtLimit(uint reached, int TembraDeviceInfo::*limit)
{
    // The limit is read from the kit's snapshot each time; for example, a limit of 600 frames
    // stops the recording at the 600th line.
    const int value = transport() ? transport()->snapshot().*limit : 0;
    if (value != 0 && reached >= static_cast<uint>(value))
        on_pushButton_record_clicked();
}

// The title reads "Tembra ( " module, serial, " | FW " firmware " )". The module variant is
// updated before the ini defaults are applied, and dead-pixel mode is held at no filter.
void TembraEvkViewerWidget::updateTembraInfo()
{
    if (!transport())
        return;
    const TembraDeviceInfo info = transport()->snapshot();
    ui->groupBox_TembraControls->setTitle(QStringLiteral("Tembra ( ") + info.mModuleName + info.mSerialNumber
                                          + QStringLiteral(" | FW ") + info.mFirmwareVersion + QStringLiteral(" )"));
    if (mTembraEvk->getIsDeadPixelMode())
        ui->radioButton_FilterNone->click();
    mTembraEvk->updateModuleVariant();
    mTembraEvk->applyIniDefaultsToDevice();
}

// Clearing the device's flag after the defaults are shown is what lets later edits of the
// correction boxes reach the kit; the viewers then resize for the kit's sensor type.
void TembraEvkViewerWidget::updateTembraDefaults(bool isForceInit)
{
    TembraDevice *device = transport();
    if (!device)
        return;
    const TembraDeviceInfo info = device->snapshot();
    qCDebug(lcViewer) << "updateTembraDefaults: " << info.mDefaultGain;
    const KitControlValues values =
        controlValuesFromKitDefaults(info, device->isUnknownModule(), device->noIniDefaults());

    mDefaultsView->show(values, isForceInit);
    applyFilterLevel(values.filterLevel);
    if (values.otf)
        mTembraEvk->setOtf(*values.otf);
    device->setNoIniDefaults(false);
    emit updateThermogramSize(device->isQuarvel());
}

// The chosen target pixel is written to the kit through the controller.
void TembraEvkViewerWidget::updateTargetPixel(uint x, uint y)
{
    mTembraEvk->writeTargetPixel(x, y);
}
