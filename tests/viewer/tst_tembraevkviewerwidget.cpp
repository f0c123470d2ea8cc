// The kit panel without a kit: its form, a new panel's display, the state display, the
// calibration hook, flipping and closing.

#include "lifedetectionwidget.h"
#include "logcapture.h"
#include "panoramicimagelabel.h"
#include "panelfixture.h"
#include "recorder.h"
#include "registertestwidget.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

// Qt Test object whose private slots run as test functions in declaration order; each *_data slot
// feeds rows to the slot of the same name without the suffix, which then runs once per row. State
// shared across functions lives in the two unique_ptr members, made in initTestCase.
class TestTembraEvkViewerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void formObjects_data();
    void formObjects();
    void formRanges_data();
    void formRanges();
    void constructionConnectsEverySlot();
    void newPanelDisplay();
    void stateDisplay_data();
    void stateDisplay();
    void stateStopsRecording_data();
    void stateStopsRecording();
    void calibrationTriggered_data();
    void calibrationTriggered();
    void flipTwice();
    void closeEventClosesToolWindows();
    void tileFollowsThePanel();

private:
    // Created before the shared panel and held until the test object itself is destroyed; no test
    // function reads it directly.
    std::unique_ptr<PrivateSettings> mSettings;
    // A panel as it is made, which the form's rows only read: one for all of them, as each
    // panel starts its controller's threads.
    std::unique_ptr<TembraEvkViewerWidget> mNewPanel;
};

void TestTembraEvkViewerWidget::initTestCase()
{
    // The settings object is made first, so it already exists while the shared panel is
    // constructed.
    mSettings = std::make_unique<PrivateSettings>();
    mNewPanel = std::make_unique<TembraEvkViewerWidget>();
}

void TestTembraEvkViewerWidget::cleanupTestCase()
{
    // Only the panel is reset here; mSettings stays alive until the test object goes, so it
    // outlasts the panel.
    mNewPanel.reset();
}

// Each row names one child widget of the form, a class it must inherit, a Qt property name and the
// value that property holds on a freshly built panel.
void TestTembraEvkViewerWidget::formObjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    // The object name serves both as the row tag and as the first column, so a failing row is
    // reported under the widget's own name.
    auto row = [](const char *name, const char *cls, const char *prop, const QVariant &value) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << QString::fromLatin1(prop)
                            << value;
    };
    row("groupBox_TembraEvkViewer", "QGroupBox", "title", QStringLiteral("TembraView"));
    row("groupBox_Interface", "QGroupBox", "title", QStringLiteral("Interface"));
    row("comboBox_Interface", "QComboBox", "currentText", QStringLiteral("USB"));
    row("groupBox_TCPIP", "QGroupBox", "title", QStringLiteral("TCP / IP"));
    row("checkBox_resolve", "QCheckBox", "text", QStringLiteral("Find"));
    row("lineEdit_ipaddr", "QLineEdit", "text", QString());
    // An index of -1 means the hostname combo starts with nothing selected.
    row("comboBox_ipaddr_hostname", "QComboBox", "currentIndex", -1);
    row("pushButton_Connect", "QPushButton", "text", QStringLiteral("Connect"));
    row("groupBox_SerialPort", "QGroupBox", "title", QStringLiteral("Serial Port"));
    row("comboBox_SerialPortList", "QComboBox", "editable", false);
    row("toolButton_RefreshSerialPorts", "QToolButton", "text", QStringLiteral("Refresh"));
    row("toolButton_Connect", "QToolButton", "text", QStringLiteral("Connect"));
    row("groupBox_WidgetCtrl", "QGroupBox", "title", QStringLiteral("Widget Ctrl"));
    row("toolButton_MoveWidgetLeft", "QToolButton", "text", QStringLiteral("<"));
    row("toolButton_CloseWidget", "QToolButton", "text", QStringLiteral("X"));
    row("toolButton_MoveWidgetRight", "QToolButton", "text", QStringLiteral(">"));
    // The thermogram viewer is checked through a size property, a minimum width of 406 pixels.
    row("widget_thermogramviewer", "ThermogramViewerWidget", "minimumWidth", 406);
    row("groupBox_TembraControls", "QGroupBox", "title", QStringLiteral("Tembra"));
    row("pushButton_GetSingle", "QPushButton", "text", QStringLiteral("Single Frame"));
    row("pushButton_GetContinuous", "QPushButton", "text", QStringLiteral("Stream"));
    row("_label_Fps", "QLabel", "text", QStringLiteral("FPS:"));
    row("label_FpsDisplay", "QLabel", "text", QStringLiteral("N/A"));
    row("toolButton_FpsDecrease", "QToolButton", "text", QStringLiteral("Down"));
    row("toolButton_FpsIncrease", "QToolButton", "text", QStringLiteral("Up"));
    row("groupBox_ColorPaletteSelection", "QGroupBox", "title", QStringLiteral("Color Palette"));
    row("comboBox_ColorPalette", "QComboBox", "editable", false);
    row("groupBox_dataHeader", "QGroupBox", "title", QStringLiteral("Header"));
    row("checkBox_USBHeader", "QCheckBox", "text", QStringLiteral("USB"));
    row("checkBox_SPIHeader", "QCheckBox", "text", QStringLiteral("SPI"));
    row("groupBox_ColorPaletteScaling", "QGroupBox", "title", QStringLiteral("Temperature Range"));
    row("checkBox_AutoscaleEnabled", "QCheckBox", "text", QStringLiteral("Auto"));
    row("checkBox_RemoveExtremeMinMax", "QCheckBox", "text", QStringLiteral("Remove Extreme"));
    // Double values take the fuzzy-compare branch in formObjects, so this 0.001 and the other
    // doubles need not match bit for bit.
    row("doubleSpinBox_Pencentile", "QDoubleSpinBox", "value", 0.001);
    row("_label_ScaleMax", "QLabel", "text", QStringLiteral("Max:"));
    row("doubleSpinBox_ScaleMax", "QDoubleSpinBox", "decimals", 1);
    row("label_TempUnitScaleMax", "QLabel", "text", QStringLiteral("°C"));
    row("_label_ScaleMin", "QLabel", "text", QStringLiteral("Min:"));
    row("doubleSpinBox_ScaleMin", "QDoubleSpinBox", "decimals", 1);
    row("label_TempUnitScaleMin", "QLabel", "text", QStringLiteral("°C"));
    row("groupBox_Filtering", "QGroupBox", "title", QStringLiteral("Filtering"));
    row("radioButton_FilterNone", "QRadioButton", "text", QStringLiteral("None"));
    row("radioButton_FilterLow", "QRadioButton", "checked", true);
    row("radioButton_FilterHigh", "QRadioButton", "text", QStringLiteral("High"));
    row("groupBox_DisplayTemperatureUnit", "QGroupBox", "title", QStringLiteral("Temperature Unit"));
    row("radioButton_DegreeC", "QRadioButton", "checked", true);
    row("radioButton_DegreeF", "QRadioButton", "text", QStringLiteral("°F"));
    row("radioButton_Kelvin", "QRadioButton", "text", QStringLiteral("K"));
    row("radioButton_DeciKelvin", "QRadioButton", "text", QStringLiteral("dK"));
    row("groupBox_Gain", "QGroupBox", "title", QStringLiteral("Gain"));
    row("checkBox_AutoGainEnabled", "QCheckBox", "checked", true);
    row("comboBox_Gain", "QComboBox", "currentText", QStringLiteral("1"));
    row("groupBox_Emissivity", "QGroupBox", "title", QStringLiteral("Emissivity"));
    row("doubleSpinBox_Emissivity", "QDoubleSpinBox", "value", 97.0);
    row("label_TempUnitEmissivity", "QLabel", "text", QStringLiteral("%"));
    row("groupBox_Sensitivity", "QGroupBox", "title", QStringLiteral("Sensitivity "));
    row("doubleSpinBox_Sensitivity", "QDoubleSpinBox", "value", 0.95);
    row("groupBox_TemperatureOffset", "QGroupBox", "title", QStringLiteral("Temp Offset"));
    row("doubleSpinBox_TempOffset", "QDoubleSpinBox", "value", 1.5);
    row("label_TempOffsetUnit", "QLabel", "text", QStringLiteral("°C"));
    row("groupBox_recorder", "QGroupBox", "title", QStringLiteral("Data record"));
    row("label_recordstopwatch", "QLabel", "text", QStringLiteral("00:00"));
    row("textBrowser_savingPath", "QTextBrowser", "maximumHeight", 30);
    row("pushButton_directoryBrowser", "QPushButton", "text", QStringLiteral("..."));
    row("pushButton_record", "QPushButton", "checkable", true);
}

// Reads the shared mNewPanel through a const reference. findChild searches the whole child tree by
// object name; inherits() lets a subclass pass the class check; then one property is compared.
void TestTembraEvkViewerWidget::formObjects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    const TembraEvkViewerWidget &panel = *mNewPanel;
    // Checked on every row, tying each found child to this form's top-level object name.
    QCOMPARE(panel.objectName(), QStringLiteral("TembraEvkViewerWidget"));
    auto *object = panel.findChild<QWidget *>(name);
    // Fails with the missing name before the next line would dereference a null pointer.
    QVERIFY2(object, qPrintable(name));
    // On a mismatch the message carries the class actually found, not the expected one.
    QVERIFY2(object->inherits(className.toLatin1().constData()), object->metaObject()->className());
    const QVariant actual = object->property(property.toLatin1().constData());
    // Only Double expectations use qFuzzyCompare; strings, ints and bools go through QVariant
    // equality in QCOMPARE.
    if (value.type() == QVariant::Double)
        QVERIFY2(qFuzzyCompare(actual.toDouble(), value.toDouble()), qPrintable(actual.toString()));
    else
        QCOMPARE(actual, value);
}

// Each row gives a spin box's object name with the decimals, minimum, maximum and single step it
// must have on a fresh panel.
void TestTembraEvkViewerWidget::formRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");

    QTest::newRow("percentile") << "doubleSpinBox_Pencentile" << 3 << 0.001 << 0.1 << 0.001;
    QTest::newRow("emissivity") << "doubleSpinBox_Emissivity" << 0 << 0.0 << 100.0 << 1.0;
    QTest::newRow("sensitivity") << "doubleSpinBox_Sensitivity" << 2 << 0.0 << 2.55 << 0.01;
    // For example the offset box runs from -12.8 to 12.8 with one decimal, in steps of 0.1.
    QTest::newRow("offset") << "doubleSpinBox_TempOffset" << 1 << -12.8 << 12.8 << 0.1;
}

void TestTembraEvkViewerWidget::formRanges()
{
    QFETCH(QString, name);
    QFETCH(int, decimals);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);

    // findChild hands back a non-const pointer, so the setValue calls below do change the shared
    // panel. formObjects comes earlier in slot order and sees the initial values; afterwards each
    // box checked here is left at its minimum.
    const TembraEvkViewerWidget &panel = *mNewPanel;
    auto *box = panel.findChild<QDoubleSpinBox *>(name);
    QVERIFY(box);
    QCOMPARE(box->decimals(), decimals);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->singleStep(), step);
    // Units are not part of the spin box text; the form shows them in separate labels such as
    // label_TempUnitEmissivity.
    QVERIFY(box->suffix().isEmpty());
    // The ends hold: a value beyond them is clamped.
    box->setValue(maximum + 1);
    QCOMPARE(box->value(), maximum);
    box->setValue(minimum - 1);
    QCOMPARE(box->value(), minimum);

    // The gain list does not depend on the row, so it is rechecked once per formRanges row: three
    // entries, smallest first.
    auto *gain = formChild<QComboBox>(&panel, "comboBox_Gain");
    QCOMPARE(gain->count(), 3);
    QCOMPARE(gain->itemText(0), QStringLiteral("0.25"));
    QCOMPARE(gain->itemText(1), QStringLiteral("0.5"));
    QCOMPARE(gain->itemText(2), QStringLiteral("1"));
}

// A panel is built and destroyed inside the inner block while LogCapture records messages from
// both construction and destruction.
void TestTembraEvkViewerWidget::constructionConnectsEverySlot()
{
    LogCapture log;
    {
        TembraEvkViewerWidget panel;
    }
    // connectSlotsByName warns for every auto-connect slot whose object or signal it cannot find;
    // a count of zero means every such slot matched a child of the form.
    QCOMPARE(log.count(QStringLiteral("QMetaObject::connectSlotsByName: No matching signal")), 0);
    // The destructor's log line shows the block's end really destroyed the panel while the capture
    // was still active.
    QVERIFY(log.contains(QStringLiteral("~TembraEvkViewerWidget()")));
}

// Builds its own panel rather than using the shared one, since the refresh click below changes the
// port list.
void TestTembraEvkViewerWidget::newPanelDisplay()
{
    TembraEvkViewerWidget panel;
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_Connect")->text(), QStringLiteral("Connect"));
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_Connect")->text(), QStringLiteral("Connect"));
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts")->text(), QStringLiteral("Refresh"));
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_GetContinuous")->text(), QStringLiteral("Stream"));
    QCOMPARE(formChild<QLabel>(&panel, "label_FpsDisplay")->text(), QStringLiteral("N/A"));

    // Every control that needs a connected kit starts disabled, as do the widget move and close
    // buttons and the header group with its SPI box.
    const char *const disabled[] = {"groupBox_TembraControls", "pushButton_GetSingle", "pushButton_GetContinuous",
                                    "toolButton_FpsDecrease", "toolButton_FpsIncrease",
                                    "groupBox_ColorPaletteSelection", "groupBox_ColorPaletteScaling",
                                    "groupBox_Filtering", "groupBox_DisplayTemperatureUnit", "groupBox_Gain",
                                    "groupBox_Emissivity", "groupBox_Sensitivity", "groupBox_TemperatureOffset",
                                    "pushButton_record", "toolButton_MoveWidgetLeft", "toolButton_CloseWidget",
                                    "toolButton_MoveWidgetRight", "groupBox_dataHeader", "checkBox_SPIHeader",
                                    "comboBox_Gain"};
    for (const char *name : disabled)
        QVERIFY2(!formChild<QWidget>(&panel, name)->isEnabled(), name);

    QVERIFY(formChild<QGroupBox>(&panel, "groupBox_SerialPort")->isEnabled());
    // USB is the initial interface (see comboBox_Interface in formObjects), so the TCP/IP group is
    // hidden and the serial group shown.
    QVERIFY(formChild<QGroupBox>(&panel, "groupBox_TCPIP")->isHidden());
    QVERIFY(!formChild<QGroupBox>(&panel, "groupBox_SerialPort")->isHidden());
    QVERIFY(formChild<QComboBox>(&panel, "comboBox_ipaddr_hostname")->isHidden());
    QVERIFY(formChild<QGroupBox>(&panel, "groupBox_dataHeader")->isHidden());
    QVERIFY(formChild<QCheckBox>(&panel, "checkBox_SPIHeader")->isChecked());
    QVERIFY(!formChild<QCheckBox>(&panel, "checkBox_USBHeader")->isChecked());
    // Only a lower bound is checked, because this list is filled before the test injects its own
    // port source below.
    QVERIFY(formChild<QComboBox>(&panel, "comboBox_SerialPortList")->count() >= 1);
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_Interface")->count(), 2);
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_Interface")->itemText(1), QStringLiteral("TCP/IP"));
    // The record path starts as the RECORD_PATH macro's text.
    QCOMPARE(formChild<QTextBrowser>(&panel, "textBrowser_savingPath")->toPlainText(), QString(RECORD_PATH));
    QVERIFY(!formChild<QLabel>(&panel, "label_recordstopwatch")->isEnabled());
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_ColorPalette")->count(), 12);
    // With no kit attached the panel is not connected and reports an empty port name.
    QVERIFY(!panel.isConnected());
    QCOMPARE(panel.getPortName(), QString());

    // Without a suitable port the list says so and the serial connect button cannot be used.
    panel.setSerialPortSource([] { return QList<SerialPortEntry>{kitSerialPort("ttyX", 0x0416, 0x5000)}; });
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts"), Qt::LeftButton);
    auto *ports = formChild<QComboBox>(&panel, "comboBox_SerialPortList");
    QCOMPARE(ports->count(), 1);
    QCOMPARE(ports->itemText(0), QStringLiteral("No suitable port found!"));
    // With only the placeholder in the list, the serial connect button stays disabled.
    QVERIFY(!formChild<QToolButton>(&panel, "toolButton_Connect")->isEnabled());
}

// Each row walks the state display through states and checks the controls it sets.
void TestTembraEvkViewerWidget::stateDisplay_data()
{
    // The states are stored as ints and fed in order to updateUiFromTembraEvkState; the remaining
    // columns hold the enabled flags and texts expected after the last state.
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("controls");     // groupBox_TembraControls
    QTest::addColumn<bool>("single");       // pushButton_GetSingle
    QTest::addColumn<bool>("stream");       // pushButton_GetContinuous
    QTest::addColumn<QString>("streamText");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<bool>("settings");     // the eight settings groups
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("portList");

    QTest::newRow("disconnected") << QList<int>{DISCONNECTED} << false << false << false << "Stream" << "Connect"
                                  << false << false << true << true;
    QTest::newRow("idle") << QList<int>{CONNECTED_IDLE} << true << true << true << "Stream" << "Disconnect" << true
                          << false << false << false;
    // While a single frame is being fetched every kit control and setting is locked, the stream
    // button included.
    QTest::newRow("single") << QList<int>{CONNECTED_IDLE, GETTING_SINGLE} << false << false << false << "Stream"
                            << "Disconnect" << false << false << false << false;
    QTest::newRow("single then idle") << QList<int>{CONNECTED_IDLE, GETTING_SINGLE, CONNECTED_IDLE} << true << true
                                      << true << "Stream" << "Disconnect" << true << false << false << false;
    // Only while streaming is the record button enabled; the stream button turns into Stop and the
    // single-frame button is blocked.
    QTest::newRow("continuous") << QList<int>{CONNECTED_IDLE, GETTING_CONTINUOUS} << true << false << true << "Stop"
                                << "Disconnect" << true << true << false << false;
    // Ending in DISCONNECTED gives the same display as the first row, whatever came before.
    QTest::newRow("continuous then disconnected")
        << QList<int>{CONNECTED_IDLE, GETTING_CONTINUOUS, DISCONNECTED} << false << false << false << "Stream"
        << "Connect" << false << false << true << true;
}

void TestTembraEvkViewerWidget::stateDisplay()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, controls);
    QFETCH(bool, single);
    QFETCH(bool, stream);
    QFETCH(QString, streamText);
    QFETCH(QString, connectText);
    QFETCH(bool, settings);
    QFETCH(bool, record);
    QFETCH(bool, refresh);
    QFETCH(bool, portList);

    // A fresh panel per row; its port source returns one kit port named ttyKIT, which a
    // disconnected display picks up when it refreshes the list.
    TembraEvkViewerWidget panel;
    panel.setSerialPortSource([] { return QList<SerialPortEntry>{kitSerialPort("ttyKIT")}; });
    // Created after the source is set and before the state updates, so it catches the state log
    // lines.
    LogCapture log;
    // Order matters: for example, CONNECTED_IDLE after GETTING_SINGLE must re-enable everything
    // the single fetch locked.
    for (int state : qAsConst(states))
        panel.updateUiFromTembraEvkState(TembraEvkState(state));

    // This array is indexed directly by the enum value, so its order must follow TembraEvkState's
    // numbering from DISCONNECTED upwards.
    const char *const names[] = {"DISCONNECTED", "CONNECTED_IDLE", "GETTING_SINGLE", "GETTING_CONTINUOUS"};
    QVERIFY(log.contains(QStringLiteral("updateUiFromTembraEvkState: %1").arg(names[states.last()])));
    QCOMPARE(formChild<QGroupBox>(&panel, "groupBox_TembraControls")->isEnabled(), controls);
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_GetSingle")->isEnabled(), single);
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_GetContinuous")->isEnabled(), stream);
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_GetContinuous")->text(), streamText);
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_Connect")->text(), connectText);
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_Connect")->text(), connectText);
    const char *const groups[] = {"groupBox_ColorPaletteSelection", "groupBox_ColorPaletteScaling",
                                  "groupBox_Filtering",             "groupBox_DisplayTemperatureUnit",
                                  "groupBox_Gain",                  "groupBox_Emissivity",
                                  "groupBox_Sensitivity",           "groupBox_TemperatureOffset"};
    for (const char *group : groups) {
        QCOMPARE(formChild<QGroupBox>(&panel, group)->isEnabled(), settings);
        // the whole tree follows its group
        const QList<QWidget *> inside = formChild<QGroupBox>(&panel, group)->findChildren<QWidget *>();
        for (const QWidget *widget : inside)
            QVERIFY2(widget->isEnabled() == settings, qPrintable(widget->objectName()));
    }
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_record")->isEnabled(), record);
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts")->isEnabled(), refresh);
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_SerialPortList")->isEnabled(), portList);
    // Only a row that ends disconnected checks the FPS text, the refreshed port list and a usable
    // serial connect button.
    if (states.last() == DISCONNECTED) {
        QCOMPARE(formChild<QLabel>(&panel, "label_FpsDisplay")->text(), QStringLiteral("N/A"));
        // the port list is refreshed last
        QCOMPARE(formChild<QComboBox>(&panel, "comboBox_SerialPortList")->currentText(), QStringLiteral("ttyKIT"));
        QVERIFY(formChild<QToolButton>(&panel, "toolButton_Connect")->isEnabled());
    }
}

// Leaving the stream stops a running recording: a disconnection before any control changes, the
// end of the stream after the idle display has disabled the record button.
void TestTembraEvkViewerWidget::stateStopsRecording_data()
{
    // state is the state that ends the stream; recordEnabledAtStop is whether the record button
    // was still enabled when the recorder reported the stop.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("recordEnabledAtStop");

    QTest::newRow("disconnected, first") << int(DISCONNECTED) << true;
    QTest::newRow("stream stopped, last") << int(CONNECTED_IDLE) << false;
}

void TestTembraEvkViewerWidget::stateStopsRecording()
{
    QFETCH(int, state);
    QFETCH(bool, recordEnabledAtStop);

    TembraEvkViewerWidget panel;
    // Idle then continuous is the one sequence that enables the record button (see stateDisplay),
    // so the click below can start a recording.
    panel.updateUiFromTembraEvkState(CONNECTED_IDLE);
    panel.updateUiFromTembraEvkState(GETTING_CONTINUOUS);
    auto *record = formChild<QPushButton>(&panel, "pushButton_record");
    auto *controls = formChild<QGroupBox>(&panel, "groupBox_TembraControls");
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(panel.recorder()->isRecording());
    QVERIFY(record->isChecked());

    int stops = 0;
    bool controlsAtStop = false;
    // Starts as the opposite of the expected value, so the final compare fails if the lambda never
    // runs.
    bool recordAtStop = !recordEnabledAtStop;
    // Used as the connection's context. Declared after the panel, it is destroyed first, which
    // drops the connection before the captured locals go out of scope.
    QObject watcher;
    // Only stop notifications are counted, and at each one the enabled state of the controls group
    // and the record button is sampled.
    connect(panel.recorder(), &Recorder::recordStateChanged, &watcher, [&](bool isRecording, qlonglong) {
        if (isRecording)
            return;
        ++stops;
        controlsAtStop = controls->isEnabled();
        recordAtStop = record->isEnabled();
    });
    panel.updateUiFromTembraEvkState(TembraEvkState(state));
    QCOMPARE(stops, 1);
    QVERIFY(!panel.recorder()->isRecording());
    QVERIFY(!record->isChecked());
    // True in both rows: on disconnection the stop comes before the controls are disabled, and in
    // the idle display the controls group stays enabled.
    QVERIFY2(controlsAtStop, "the recording stopped after the disconnected display");
    QCOMPARE(recordAtStop, recordEnabledAtStop);
    // The stopwatch label returns to zero once the recording stops.
    QCOMPARE(formChild<QLabel>(&panel, "label_recordstopwatch")->text(), QStringLiteral("00:00"));
}

void TestTembraEvkViewerWidget::calibrationTriggered_data()
{
    // streaming puts the panel into GETTING_CONTINUOUS first, recording clicks record beforehand,
    // status is the argument to calibration_triggered, and recordingAfter is the recorder state
    // expected afterwards.
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("recordingAfter");

    QTest::newRow("start while streaming") << true << false << true << true;
    QTest::newRow("start while recording") << true << true << true << true;
    QTest::newRow("stop while recording") << true << true << false << false;
    QTest::newRow("stop while idle") << true << false << false << false;
    QTest::newRow("start while not streaming") << false << false << true << false;
}

void TestTembraEvkViewerWidget::calibrationTriggered()
{
    QFETCH(bool, streaming);
    QFETCH(bool, recording);
    QFETCH(bool, status);
    QFETCH(bool, recordingAfter);

    TembraEvkViewerWidget panel;
    panel.updateUiFromTembraEvkState(CONNECTED_IDLE);
    // With streaming false both calls set CONNECTED_IDLE, which leaves the record button disabled.
    panel.updateUiFromTembraEvkState(streaming ? GETTING_CONTINUOUS : CONNECTED_IDLE);
    auto *record = formChild<QPushButton>(&panel, "pushButton_record");
    // Only rows that also stream ask for a recording, since the record button works only while
    // streaming.
    if (recording)
        QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(panel.recorder()->isRecording(), recording);

    // Created after the optional click, so it counts only changes caused by calibration_triggered.
    QSignalSpy states(panel.recorder(), &Recorder::recordStateChanged);
    panel.calibration_triggered(status);
    QCOMPARE(panel.recorder()->isRecording(), recordingAfter);
    QCOMPARE(record->isChecked(), recordingAfter);
    // One signal exactly when the recorder's state changes: "start while recording" stays
    // recording and emits none, while "stop while recording" emits one.
    QCOMPARE(states.count(), recording == recordingAfter ? 0 : 1);
}

// From a new panel the first flip emits true and the second emits false.
void TestTembraEvkViewerWidget::flipTwice()
{
    TembraEvkViewerWidget panel;
    QSignalSpy flips(&panel, &TembraEvkViewerWidget::thermogramFlip);
    panel.flipImage();
    panel.flipImage();
    QCOMPARE(flips.count(), 2);
    QCOMPARE(flips.at(0).at(0).toBool(), true);
    QCOMPARE(flips.at(1).at(0).toBool(), false);
}

void TestTembraEvkViewerWidget::closeEventClosesToolWindows()
{
    // Kept on the heap so it can be reset explicitly after the viewer's deletion has been
    // observed.
    auto panel = std::make_unique<TembraEvkViewerWidget>();
    panel->showLifeDetectionWindow();
    panel->showRegisterReadWriteMenu();
    QVERIFY(panel->lifeDetectionWindow()->isVisible());
    QVERIFY(panel->registerWindow()->isVisible());
    // QPointer turns null when the viewer widget is destroyed, so the test can see a deletion that
    // happens after close() returns.
    QPointer<ThermogramViewerWidget> display = formChild<ThermogramViewerWidget>(panel.get(), "widget_thermogramviewer");
    QSignalSpy closing(panel.get(), &TembraEvkViewerWidget::widgetClose);
    panel->show();
    QVERIFY(panel->close());
    QCOMPARE(closing.count(), 1);
    QVERIFY(!panel->lifeDetectionWindow()->isVisible());
    QVERIFY(!panel->registerWindow()->isVisible());
    // Polls for up to 30 s while processing events, as the viewer may not yet be gone when close()
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(display.isNull(), 30000);
    panel.reset();
}

// A tile connected to the panel follows its rotation and flip; its move signals fire from the
// panel's move buttons, and its closing signal fires when the panel closes.
void TestTembraEvkViewerWidget::tileFollowsThePanel()
{
    TembraEvkViewerWidget panel;
    PanoramicImageLabel tile;
    panel.connectPanoramicImageLabel(&tile);
    QSignalSpy left(&tile, &PanoramicImageLabel::movingLeft);
    QSignalSpy right(&tile, &PanoramicImageLabel::movingRight);
    QSignalSpy closing(&tile, &PanoramicImageLabel::closing);
    panel.rotateImage();
    panel.flipImage();
    QCOMPARE(tile.getRotation(), ROTATION_90);
    QVERIFY(tile.getFlip());
    // The move buttons start disabled (see newPanelDisplay) and a click on a disabled button emits
    // nothing, so they are enabled and the panel shown first.
    panel.setMoveWidgetLeftEnabled(true);
    panel.setMoveWidgetRightEnabled(true);
    panel.show();
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_MoveWidgetLeft"), Qt::LeftButton);
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_MoveWidgetRight"), Qt::LeftButton);
    QCOMPARE(left.count(), 1);
    QCOMPARE(right.count(), 1);
    QVERIFY(panel.close());
    QCOMPARE(closing.count(), 1);
}

// QTEST_MAIN creates the application and runs the slots; the moc include supplies the meta-object
// code for this class, which is declared only in this .cpp.
QTEST_MAIN(TestTembraEvkViewerWidget)
#include "tst_tembraevkviewerwidget.moc"
