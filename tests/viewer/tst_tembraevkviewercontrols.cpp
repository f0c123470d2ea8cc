// The kit panel's controls on a connected panel: each control as the user works it, observed at
// the simulated kit's registers or at the controller's processing settings.

#include "logcapture.h"
#include "panelfixture.h"
#include "registertestwidget.h"
#include "tembradevice.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

using PanelAction = std::function<void(TembraEvkViewerWidget &)>;
using ConfigCheck = std::function<bool(const ThermogramProcessorConfig &)>;
// Both std::function types are declared as metatypes, so QTest data columns can hold them: one
// action and one check per row.
Q_DECLARE_METATYPE(PanelAction)
Q_DECLARE_METATYPE(ConfigCheck)

namespace {

void click(TembraEvkViewerWidget &panel, const char *name)
{
    // QVERIFY2 fails the test on a missing button, but it returns from this helper only.
    auto *button = formChild<QAbstractButton>(&panel, name);
    QVERIFY2(button, name);
    // The click lands 4 pixels in from the left edge at mid-height, on the indicator of a check or
    // radio box, so it toggles the box whatever width the layout gives it.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

void typeValue(TembraEvkViewerWidget &panel, const char *name, const QString &text)
{
    auto *box = formChild<QDoubleSpinBox>(&panel, name);
    // The old text is selected and deleted before typing, and Enter commits the value.
    // typedValueSentOnce shows that typing alone sends nothing.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

// Writes one register through the panel's register window, as a user does.
void writeInRegisterWindow(TembraEvkViewerWidget &panel, const QString &address, const QString &value)
{
    // The register window is opened first, so that its fields exist and can be found by name.
    panel.showRegisterReadWriteMenu();
    const RegisterTestWidget *window = panel.registerWindow();
    typeInto(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_WriteAddress")), address);
    typeInto(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_WriteValue")), value);
    auto *write = window->findChild<QToolButton *>(QStringLiteral("toolButton_Write"));
    // The Write button must be enabled once both fields hold text. A failure here returns from
    // this helper only, and the caller carries on.
    QVERIFY(write->isEnabled());
    QTest::mouseClick(write, Qt::LeftButton);
}

void chooseGain(TembraEvkViewerWidget &panel, int index)
{
    auto *combo = formChild<QComboBox>(&panel, "comboBox_Gain");
    // The gain list is stepped one arrow key at a time toward the index, so each change arrives as
    // a key press would. For example, going from index 2 to 0 sends Up twice.
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

QSettings paletteStore()
{
    // Opens the user-scope INI settings under Orvane and TembraEvkViewer. The palette test shows
    // the panel keeps its ColorPalette key there.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                     QStringLiteral("TembraEvkViewer"));
}

} // namespace

class TestTembraEvkViewerControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void registers_data();
    void registers();
    void settings_data();
    void settings();
    void noIniDefaultsHoldsBack();
    void paletteStoredAndRestored();
    void scaleBoundsAndDeciKelvin();
    void fpsButtonsAtTheEnds();
    void rotations();
    void registerWindowSlots();
    void registerWindowWritesOnce_data();
    void registerWindowWritesOnce();
    void registerWindowGainOverAutoGain();
    void typedValueSentOnce_data();
    void typedValueSentOnce();
    void testAndDeadPixelModes();
    void closeButtonStopsStreamFirst();
    void singleFrame();

private:
    // The settings object lives for the whole test case; the kit, the panel and the pacing are
    // rebuilt for each test by init and cleanup.
    std::unique_ptr<PrivateSettings> mSettings;
    std::unique_ptr<SimulatedKit> mKit;
    std::unique_ptr<TembraEvkViewerWidget> mPanel;
    std::unique_ptr<PromptPacing> mPacing;
};

void TestTembraEvkViewerControls::initTestCase()
{
    mSettings = std::make_unique<PrivateSettings>();
}

void TestTembraEvkViewerControls::init()
{
    // An ordinary board: every filter register is written.
    mKit = std::make_unique<SimulatedKit>(QStringLiteral("80x62-plain"));
    QVERIFY2(mKit->ok(), qPrintable(mKit->error()));
    mPanel = std::make_unique<TembraEvkViewerWidget>();
    // The tests wait for what reaches the kit, not for the pacer's clock.
    mPacing = std::make_unique<PromptPacing>(mPanel->controller()->commandPacer());
    // connectPanel and waitUntilSettled must both succeed. If init fails, Qt Test marks the test
    // failed and does not run it.
    QVERIFY(connectPanel(*mPanel, *mKit, Link::TCP));
    QVERIFY(waitUntilSettled(*mPanel, *mKit));
    // A manual range of 21 to 36, typed in.
    bool manualResult = false;
    // The context object owns the connection, which ends when context goes out of scope at the end
    // of init. After that, the lambda can no longer write to manualResult.
    QObject context;
    connect(mPanel->controller(), &TembraEvk::newResultReady, &context,
            [&](const ThermogramProcessorResult &r) { manualResult = !r.autoscale; });
    // Autoscale starts on, so this click turns it off.
    click(*mPanel, "checkBox_AutoscaleEnabled");
    QVERIFY(!mPanel->controller()->getIsAutoscale());
    // results made before the processor heard of it still carry the automatic range
    QTRY_VERIFY_WITH_TIMEOUT(manualResult, 30000);
    // The minimum goes down first because each box bounds the other (see
    // scaleBoundsAndDeciKelvin). With the minimum at -10, the maximum can take 36, and a maximum
    // of 36 then lets the minimum take 21, giving the range (21, 36).
    typeValue(*mPanel, "doubleSpinBox_ScaleMin", "-10");
    typeValue(*mPanel, "doubleSpinBox_ScaleMax", "36");
    typeValue(*mPanel, "doubleSpinBox_ScaleMin", "21");
    QCOMPARE(mPanel->controller()->getScaleRange(), qMakePair(21.0, 36.0));
}

void TestTembraEvkViewerControls::cleanup()
{
    // Teardown runs in the reverse order of building. The pacing wraps the panel's pacer, and the
    // panel is connected to the kit, so each goes before what it was built on.
    mPacing.reset();
    mPanel.reset();
    mKit.reset();
}

void TestTembraEvkViewerControls::registers_data()
{
    QTest::addColumn<PanelAction>("action");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");

    // Each row gives an action and a register, with the value the kit must hold after the action's
    // last write. Unchecking Auto gain writes 00 to B9; checking it again writes 01.
    QTest::newRow("auto gain off") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "checkBox_AutoGainEnabled"); })
                                   << 0xB9 << 0x00;
    QTest::newRow("auto gain off and on") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoGainEnabled");
        click(p, "checkBox_AutoGainEnabled");
    }) << 0xB9 << 0x01;
    // With Auto off, gain list index 0 writes code 02 and index 1 writes code 03.
    QTest::newRow("gain 0.25") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoGainEnabled");
        chooseGain(p, 0);
    }) << 0xB9 << 0x02;
    QTest::newRow("gain 0.5") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoGainEnabled");
        chooseGain(p, 1);
    }) << 0xB9 << 0x03;
    // Values reach the kit as single bytes. Emissivity 90 becomes 0x5A (90); sensitivity 1.5
    // becomes 0x96 (150 hundredths); offset -2.5 becomes 0xE7 (231, which as a signed byte is -25
    // tenths).
    QTest::newRow("emissivity") << PanelAction([](TembraEvkViewerWidget &p) {
        typeValue(p, "doubleSpinBox_Emissivity", "90");
    }) << 0xCA << 0x5A;
    QTest::newRow("sensitivity") << PanelAction([](TembraEvkViewerWidget &p) {
        typeValue(p, "doubleSpinBox_Sensitivity", "1.5");
    }) << 0xC2 << 0x96;
    QTest::newRow("offset") << PanelAction([](TembraEvkViewerWidget &p) {
        typeValue(p, "doubleSpinBox_TempOffset", "-2.5");
    }) << 0xCB << 0xE7;
    // From the settled divider of 3, one step down gives 4 and one step up gives 2.
    QTest::newRow("fewer frames") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "toolButton_FpsDecrease"); })
                                  << 0xB4 << 4;
    QTest::newRow("more frames") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "toolButton_FpsIncrease"); })
                                 << 0xB4 << 2;
    // Choosing the high filter writes several registers; each of these rows checks one of them.
    QTest::newRow("filter high, register 25") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_FilterHigh");
    }) << 0x25 << 0x03;
    QTest::newRow("filter high, register D0") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_FilterHigh");
    }) << 0xD0 << 0x00;
    QTest::newRow("filter high, register 20") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_FilterHigh");
    }) << 0x20 << 0x03;
    QTest::newRow("filter none") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "radioButton_FilterNone"); })
                                 << 0x20 << 0x00;
    // Choosing Low after None writes 01 to register 25.
    QTest::newRow("filter none then low") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_FilterNone");
        click(p, "radioButton_FilterLow");
    }) << 0x25 << 0x01;
    // reduceNETD_triggered is called directly rather than through a control.
    QTest::newRow("reduce NETD") << PanelAction([](TembraEvkViewerWidget &p) { p.reduceNETD_triggered(); })
                                 << 0xD5 << 0x20;
}

// The action's last write to the register reaches the kit with the value.
void TestTembraEvkViewerControls::registers()
{
    QFETCH(PanelAction, action);
    QFETCH(int, address);
    QFETCH(int, value);
    // The register name is two upper-case hex digits, as the kit records writes: 0xB9 gives "B9",
    // and 0x25 gives "25".
    const QByteArray reg = QByteArray::number(address, 16).toUpper().rightJustified(2, '0');
    const int before = mKit->writesTo(reg).size();
    action(*mPanel);
    // Both a new write and the kit's value are awaited, up to 60 s, because some actions write the
    // same register more than once, such as Auto gain off then on.
    QTRY_VERIFY_WITH_TIMEOUT(mKit->writesTo(reg).size() > before
                                 && mKit->sim().registerValue(address) == value,
                             60000);
    // A write's data is the register name followed by the value in two hex digits, for example
    // "B404" for divider 4. Characters 2 and 3 are therefore the value.
    QCOMPARE(mKit->writesTo(reg).last().data.mid(2, 2),
             QByteArray::number(value, 16).toUpper().rightJustified(2, '0'));
}

void TestTembraEvkViewerControls::settings_data()
{
    QTest::addColumn<PanelAction>("action");
    QTest::addColumn<ConfigCheck>("check");

    // The rows start from init's state: a manual range of 21 to 36 with autoscale off.
    QTest::newRow("autoscale on") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "checkBox_AutoscaleEnabled"); })
                                  << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.autoscale; });
    // Only the maximum changes; the minimum stays at 21.
    QTest::newRow("scale max") << PanelAction([](TembraEvkViewerWidget &p) {
        typeValue(p, "doubleSpinBox_ScaleMax", "30");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.scaleMax == 30.0 && c.scaleMin == 21.0; });
    // With autoscale on, the scale boxes lock and the remove-extremes box opens; with autoscale
    // off again, it is the other way round.
    QTest::newRow("autoscale off again") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoscaleEnabled");
        QVERIFY(!formChild<QDoubleSpinBox>(&p, "doubleSpinBox_ScaleMax")->isEnabled());
        QVERIFY(formChild<QCheckBox>(&p, "checkBox_RemoveExtremeMinMax")->isEnabled());
        click(p, "checkBox_AutoscaleEnabled");
        QVERIFY(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_ScaleMax")->isEnabled());
        QVERIFY(!formChild<QCheckBox>(&p, "checkBox_RemoveExtremeMinMax")->isEnabled());
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return !c.autoscale; });
    QTest::newRow("scale min") << PanelAction([](TembraEvkViewerWidget &p) {
        typeValue(p, "doubleSpinBox_ScaleMin", "25");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.scaleMin == 25.0 && c.scaleMax == 36.0; });
    QTest::newRow("remove extreme off and on") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoscaleEnabled");
        click(p, "checkBox_RemoveExtremeMinMax");
        QVERIFY(!p.controller()->getThermogramProcessorConfig().removeExtremeMinMax);
        click(p, "checkBox_RemoveExtremeMinMax");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.removeExtremeMinMax; });
    // Autoscale is switched on first. The value is compared with qFuzzyCompare because it is held
    // as a float.
    QTest::newRow("percentile") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "checkBox_AutoscaleEnabled");
        typeValue(p, "doubleSpinBox_Pencentile", "0.05");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return qFuzzyCompare(c.percentile, 0.05f); });
    // Degrees F converts the range at C × 1.8 + 32: 21 °C becomes 69.8 °F and 36 °C becomes 96.8
    // °F. Both unit labels change too.
    QTest::newRow("degrees F") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_DegreeF");
        QCOMPARE(formChild<QLabel>(&p, "label_TempUnitScaleMax")->text(), QStringLiteral("°F"));
        QCOMPARE(formChild<QLabel>(&p, "label_TempUnitScaleMin")->text(), QStringLiteral("°F"));
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_ScaleMax")->value(), 96.8);
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) {
        return c.temperatureUnit == TemperatureUnit::DEGREE_F && qAbs(c.scaleMin - 69.8) < 1e-6
            && qAbs(c.scaleMax - 96.8) < 1e-6;
    });
    // In kelvin, the maximum of 36 becomes 309.15.
    QTest::newRow("kelvin") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "radioButton_Kelvin"); })
                            << ConfigCheck([](const ThermogramProcessorConfig &c) {
                                   return c.temperatureUnit == TemperatureUnit::KELVIN
                                       && qAbs(c.scaleMax - 309.15) < 1e-6;
                               });
    // The high filter turns on the DNN denoiser and sets the listed temporal and history values.
    // The pixel filter and the history average stay off.
    QTest::newRow("filter high") << PanelAction([](TembraEvkViewerWidget &p) { click(p, "radioButton_FilterHigh"); })
                                 << ConfigCheck([](const ThermogramProcessorConfig &c) {
                                        return c.dnnDenoise && !c.pixelFilter.enabled
                                            && c.pixelFilter.type == PixelFilterType::PIXEL_FILTER_SIDE_WINDOW_BILATERAL
                                            && c.pixelFilter.kernelSize == 1 && c.historyAverageLength == 4
                                            && !c.historyAverageEnabled && c.temporalFilterDepth == 6.0f
                                            && c.temporalFilterParam2 == 0.5f;
                                    });
    QTest::newRow("filter none") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "radioButton_FilterHigh");
        click(p, "radioButton_FilterNone");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return !c.dnnDenoise && !c.temporalFilterEnabled; });
    // From divider 3, the first step gives 4 and the second gives 5. The depth is 4, the divider
    // the second step started from, not the 5 it ended on.
    QTest::newRow("depth follows the divider before the step") << PanelAction([](TembraEvkViewerWidget &p) {
        click(p, "toolButton_FpsDecrease");
        click(p, "toolButton_FpsDecrease");
    }) << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.temporalFilterDepth == 4.0f; });
    // Both switches are called directly on the panel.
    QTest::newRow("sse switch") << PanelAction([](TembraEvkViewerWidget &p) { p.updateIsSseEnabled(true); })
                                << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.sseEnable; });
    QTest::newRow("with window") << PanelAction([](TembraEvkViewerWidget &p) { p.updateIsWithWindow(true); })
                                 << ConfigCheck([](const ThermogramProcessorConfig &c) { return c.withWindow; });
}

void TestTembraEvkViewerControls::settings()
{
    QFETCH(PanelAction, action);
    QFETCH(ConfigCheck, check);
    action(*mPanel);
    // QVERIFY and QCOMPARE inside a row's action return only from the lambda. A failure there is
    // caught here, and the check is skipped.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(check(mPanel->controller()->getThermogramProcessorConfig()));
}

// While the kit's defaults are held back, the correction controls send nothing; "Auto" still does.
void TestTembraEvkViewerControls::noIniDefaultsHoldsBack()
{
    mPanel->transport()->setNoIniDefaults(true);
    // Writes to the three correction registers are counted together, before and after.
    const int writesBefore = mKit->writesTo("CA").size() + mKit->writesTo("C2").size() + mKit->writesTo("CB").size();
    typeValue(*mPanel, "doubleSpinBox_Emissivity", "80");
    typeValue(*mPanel, "doubleSpinBox_Sensitivity", "1.2");
    typeValue(*mPanel, "doubleSpinBox_TempOffset", "3");
    click(*mPanel, "checkBox_AutoGainEnabled"); // B9 := 00, sent
    chooseGain(*mPanel, 0);                      // held back
    // A frame-rate step queued behind them marks the end.
    click(*mPanel, "toolButton_FpsDecrease");
    // Reaching divider 4 means every command queued before that step was processed, so the counts
    // can be compared.
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 4, 60000);
    // B9 keeps the 00 from unchecking Auto, because the gain index 0 (code 02) was held back.
    QCOMPARE(mKit->sim().registerValue(0xB9), 0x00);
    QCOMPARE(mKit->writesTo("CA").size() + mKit->writesTo("C2").size() + mKit->writesTo("CB").size(), writesBefore);

    // With the flag clear the same box is written again.
    mPanel->transport()->setNoIniDefaults(false);
    typeValue(*mPanel, "doubleSpinBox_Emissivity", "81");
    // The emissivity 81 arrives as register value 81.
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xCA), 81, 60000);
}

void TestTembraEvkViewerControls::paletteStoredAndRestored()
{
    auto *palette = formChild<QComboBox>(mPanel.get(), "comboBox_ColorPalette");
    // Focus on the list lets the arrow keys change it.
    palette->setFocus();
    // The arrow keys step toward index 7, Down below it and Up above it, until the text reads
    // BONE.
    while (palette->currentText() != QLatin1String("BONE"))
        QTest::keyClick(palette, palette->currentIndex() < 7 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(mPanel->controller()->getColorPalette(), ColorPalette::BONE);
    // The choice is sent to the controller and stored under ColorPalette at once.
    QCOMPARE(paletteStore().value(QStringLiteral("ColorPalette")).toString(), QStringLiteral("BONE"));

    // A change made while the panel copies the controller's settings is neither stored nor sent:
    // a unit click refills the list under the guard.
    paletteStore().setValue(QStringLiteral("ColorPalette"), QStringLiteral("OCEAN"));
    click(*mPanel, "radioButton_Kelvin");
    QCOMPARE(paletteStore().value(QStringLiteral("ColorPalette")).toString(), QStringLiteral("OCEAN"));
    QCOMPARE(mPanel->controller()->getColorPalette(), ColorPalette::BONE);
    QCOMPARE(palette->currentText(), QStringLiteral("BONE"));

    // The serial connect button restores the stored palette (the TCP/IP one does not).
    mPanel.reset();
    mPanel = std::make_unique<TembraEvkViewerWidget>();
    QVERIFY(connectPanel(*mPanel, *mKit, Link::PTY));
    QCOMPARE(formChild<QComboBox>(mPanel.get(), "comboBox_ColorPalette")->currentText(), QStringLiteral("OCEAN"));
    QCOMPARE(mPanel->controller()->getColorPalette(), ColorPalette::OCEAN);

    paletteStore().remove(QStringLiteral("ColorPalette"));
    // On the connected serial panel this click disconnects. With the stored key removed, the list
    // goes back to HEATED_IRON.
    click(*mPanel, "toolButton_Connect"); // disconnects, then restores the default
    QVERIFY(!mPanel->isConnected());
    QCOMPARE(formChild<QComboBox>(mPanel.get(), "comboBox_ColorPalette")->currentText(), QStringLiteral("HEATED_IRON"));
}

// The scale boxes keep each other's bounds and hold the values of every unit.
void TestTembraEvkViewerControls::scaleBoundsAndDeciKelvin()
{
    auto *low = formChild<QDoubleSpinBox>(mPanel.get(), "doubleSpinBox_ScaleMin");
    auto *high = formChild<QDoubleSpinBox>(mPanel.get(), "doubleSpinBox_ScaleMax");
    // Each box bounds the other: a maximum of 30 becomes the minimum box's upper limit, and a
    // minimum of 22 becomes the maximum box's lower limit.
    typeValue(*mPanel, "doubleSpinBox_ScaleMax", "30");
    QCOMPARE(low->maximum(), 30.0);
    typeValue(*mPanel, "doubleSpinBox_ScaleMin", "22");
    QCOMPARE(high->minimum(), 22.0);

    // Decikelvin is kelvin × 10. So 22 °C is 295.15 K, or 2951.5, and 30 °C is 303.15 K, or
    // 3031.5; the controller's range follows.
    click(*mPanel, "radioButton_DeciKelvin");
    QCOMPARE(low->value(), 2951.5);
    QCOMPARE(high->value(), 3031.5);
    QCOMPARE(mPanel->controller()->getScaleRange(), qMakePair(2951.5, 3031.5));
    // The limits reach down to -459.67 and up to 12721.5, so the boxes can hold values in every
    // unit.
    QVERIFY(low->minimum() <= -459.67);
    QVERIFY(high->maximum() >= 12721.5); // 999 degrees Celsius
    // Back in degrees F, the values are 22 × 1.8 + 32 = 71.6 and 30 × 1.8 + 32 = 86.0, within
    // 0.05.
    click(*mPanel, "radioButton_DegreeF");
    QVERIFY(qAbs(low->value() - 71.6) < 0.05);
    QVERIFY(qAbs(high->value() - 86.0) < 0.05);
}

void TestTembraEvkViewerControls::fpsButtonsAtTheEnds()
{
    auto *up = formChild<QToolButton>(mPanel.get(), "toolButton_FpsIncrease");
    auto *down = formChild<QToolButton>(mPanel.get(), "toolButton_FpsDecrease");
    LogCapture log;
    // Two steps up from divider 3 reach 1, the end: the up button is disabled and the down button
    // enabled.
    click(*mPanel, "toolButton_FpsIncrease");
    click(*mPanel, "toolButton_FpsIncrease");
    QCOMPARE(int(mPanel->controller()->getFpsDivider()), 1);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());
    QVERIFY(log.contains(QStringLiteral("Increase Fps, Divider = ")));
    // Setting 99 directly puts the divider one step from the other end. One step down reaches 100
    // and disables the down button; the value also reaches the kit's register B4.
    mPanel->controller()->setFpsDivider(99);
    click(*mPanel, "toolButton_FpsDecrease");
    QCOMPARE(int(mPanel->controller()->getFpsDivider()), 100);
    QVERIFY(!down->isEnabled());
    QVERIFY(up->isEnabled());
    QVERIFY(log.contains(QStringLiteral("Decrease Fps, Divider = ")));
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 100, 60000);
}

void TestTembraEvkViewerControls::rotations()
{
    QSignalSpy rotations(mPanel.get(), &TembraEvkViewerWidget::thermogramRotate);
    // Four calls emit the rotation values 1, 2, 3 and then 0: after 3 the value wraps back to
    // where it started.
    for (int i = 0; i < 4; ++i)
        mPanel->rotateImage();
    QCOMPARE(rotations.count(), 4);
    const int expected[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(rotations.at(i).at(0).value<ThermogramRotation>()), expected[i]);
}

void TestTembraEvkViewerControls::registerWindowSlots()
{
    auto *offset = formChild<QDoubleSpinBox>(mPanel.get(), "doubleSpinBox_TempOffset");
    auto *emissivity = formChild<QDoubleSpinBox>(mPanel.get(), "doubleSpinBox_Emissivity");
    LogCapture log;
    // These slots take raw register bytes. 200 as a signed byte is -56 tenths, so -5.6, and the
    // box's minimum is -12.7. 127 gives 12.7.
    mPanel->updateTempOffset(200);
    QCOMPARE(offset->value(), -5.6);
    QCOMPARE(offset->minimum(), -12.7);
    mPanel->updateTempOffset(127);
    QCOMPARE(offset->value(), 12.7);
    // The emissivity box's maximum is raised to 120, so the value shows without being clipped.
    mPanel->updateEmissivity(120);
    QCOMPARE(emissivity->maximum(), 120.0);
    QCOMPARE(emissivity->value(), 120.0);
    // 150 hundredths is a sensitivity of 1.5.
    mPanel->updateSensitivity(150);
    QCOMPARE(formChild<QDoubleSpinBox>(mPanel.get(), "doubleSpinBox_Sensitivity")->value(), 1.5);
    // Code 00 unchecks Auto and selects index 2, the gain-1 entry; code 9 checks Auto again.
    mPanel->updateGain(0);
    QVERIFY(!formChild<QCheckBox>(mPanel.get(), "checkBox_AutoGainEnabled")->isChecked());
    QCOMPARE(formChild<QComboBox>(mPanel.get(), "comboBox_Gain")->currentIndex(), 2);
    mPanel->updateGain(9);
    QVERIFY(formChild<QCheckBox>(mPanel.get(), "checkBox_AutoGainEnabled")->isChecked());
    QVERIFY(log.contains(QStringLiteral("updateTempOffset: ")));
    QVERIFY(log.contains(QStringLiteral("updateGain: ")));
    // The register window wrote the kit itself: the controls only show the values. A frame-rate
    // step queued behind them marks the end of what was sent.
    click(*mPanel, "toolButton_FpsDecrease");
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 4, 60000);
    // The slots only display values, so none of the four registers may have any write since the
    // kit started.
    for (const char *reg : {"B9", "CA", "C2", "CB"})
        QVERIFY2(mKit->writesTo(reg).isEmpty(), reg);
}

void TestTembraEvkViewerControls::registerWindowWritesOnce_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");
    QTest::addColumn<PanelAction>("check");

    // Each row writes a hex byte through the register window and then checks the control. CA 20 is
    // emissivity 32 (0x20); CA 78 is 120 (0x78, and the maximum rises); C2 96 is 150 hundredths,
    // or 1.5; CB F1 is 241, which as a signed byte is -15 tenths, or -1.5.
    QTest::newRow("emissivity 32") << "CA" << "20" << PanelAction([](TembraEvkViewerWidget &p) {
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_Emissivity")->value(), 32.0);
    });
    QTest::newRow("emissivity 120") << "CA" << "78" << PanelAction([](TembraEvkViewerWidget &p) {
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_Emissivity")->maximum(), 120.0);
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_Emissivity")->value(), 120.0);
    });
    QTest::newRow("sensitivity 1.5") << "C2" << "96" << PanelAction([](TembraEvkViewerWidget &p) {
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_Sensitivity")->value(), 1.5);
    });
    QTest::newRow("offset -1.5") << "CB" << "F1" << PanelAction([](TembraEvkViewerWidget &p) {
        QCOMPARE(formChild<QDoubleSpinBox>(&p, "doubleSpinBox_TempOffset")->value(), -1.5);
    });
    // With Auto off, gain codes 02, 03 and 04 select indexes 0, 1 and 2; code 00 also selects
    // index 2.
    QTest::newRow("gain 0.25") << "B9" << "02" << PanelAction([](TembraEvkViewerWidget &p) {
        QVERIFY(!formChild<QCheckBox>(&p, "checkBox_AutoGainEnabled")->isChecked());
        QCOMPARE(formChild<QComboBox>(&p, "comboBox_Gain")->currentIndex(), 0);
    });
    QTest::newRow("gain 0.5") << "B9" << "03" << PanelAction([](TembraEvkViewerWidget &p) {
        QVERIFY(!formChild<QCheckBox>(&p, "checkBox_AutoGainEnabled")->isChecked());
        QCOMPARE(formChild<QComboBox>(&p, "comboBox_Gain")->currentIndex(), 1);
    });
    QTest::newRow("gain 1") << "B9" << "04" << PanelAction([](TembraEvkViewerWidget &p) {
        QVERIFY(!formChild<QCheckBox>(&p, "checkBox_AutoGainEnabled")->isChecked());
        QCOMPARE(formChild<QComboBox>(&p, "comboBox_Gain")->currentIndex(), 2);
    });
    QTest::newRow("gain 00") << "B9" << "00" << PanelAction([](TembraEvkViewerWidget &p) {
        QVERIFY(!formChild<QCheckBox>(&p, "checkBox_AutoGainEnabled")->isChecked());
        QCOMPARE(formChild<QComboBox>(&p, "comboBox_Gain")->currentIndex(), 2);
    });
}

// A register the user writes in the register window reaches the kit once, with the byte typed,
// and the panel's control shows it.
void TestTembraEvkViewerControls::registerWindowWritesOnce()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(PanelAction, check);
    const QByteArray reg = address.toLatin1();
    const int before = mKit->writesTo(reg).size();
    writeInRegisterWindow(*mPanel, address, value);
    // The control is checked right after the write and again once the kit has caught up, so later
    // traffic must not change what it shows.
    check(*mPanel);
    // A divider step from 3 to 4, queued behind the write, marks the end of what was sent.
    click(*mPanel, "toolButton_FpsDecrease");
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 4, 60000);
    // Exactly one write is allowed: updating the control must not send the value back. For
    // example, "CA" and "20" give the data "CA20".
    QCOMPARE(mKit->writesTo(reg).size(), before + 1);
    QCOMPARE(mKit->writesTo(reg).last().data, reg + value.toLatin1());
    check(*mPanel);
}

// With "Auto" checked, a fixed gain written in the register window unchecks the box without the
// box's own write of gain 1 (code 00) following it: the kit keeps the code the user wrote.
void TestTembraEvkViewerControls::registerWindowGainOverAutoGain()
{
    auto *autoGain = formChild<QCheckBox>(mPanel.get(), "checkBox_AutoGainEnabled");
    // If the settled panel has Auto off, Auto is checked first and its write of code 01 is
    // awaited.
    if (!autoGain->isChecked()) {
        click(*mPanel, "checkBox_AutoGainEnabled");
        QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB9), 0x01, 60000);
    }
    QVERIFY(autoGain->isChecked());
    const int before = mKit->writesTo("B9").size();
    writeInRegisterWindow(*mPanel, QStringLiteral("B9"), QStringLiteral("04"));
    // The box is unchecked at once after the register-window write, and the gain list shows index
    // 2 for code 04.
    QVERIFY(!autoGain->isChecked());
    QCOMPARE(formChild<QComboBox>(mPanel.get(), "comboBox_Gain")->currentIndex(), 2);
    // A frame-rate step queued behind the write marks the end of what was sent.
    click(*mPanel, "toolButton_FpsDecrease");
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 4, 60000);
    QCOMPARE(mKit->writesTo("B9").size(), before + 1);
    QCOMPARE(mKit->writesTo("B9").last().data, QByteArray("B904"));
    QCOMPARE(mKit->sim().registerValue(0xB9), 0x04);
}

void TestTembraEvkViewerControls::typedValueSentOnce_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("commitKey");
    QTest::addColumn<QByteArray>("sent");

    // The expected writes: 50 is 0x32; 1.25 is 125 hundredths, or 0x7D; -2.5 is -25 tenths, or
    // 0xE7 as a byte. Enter and Return both commit the value.
    QTest::newRow("emissivity 50, Enter") << QByteArray("doubleSpinBox_Emissivity") << "50" << int(Qt::Key_Enter)
                                          << QByteArray("CA32");
    QTest::newRow("emissivity 50, Return") << QByteArray("doubleSpinBox_Emissivity") << "50" << int(Qt::Key_Return)
                                           << QByteArray("CA32");
    QTest::newRow("sensitivity 1.25") << QByteArray("doubleSpinBox_Sensitivity") << "1.25" << int(Qt::Key_Enter)
                                      << QByteArray("C27D");
    QTest::newRow("offset -2.5") << QByteArray("doubleSpinBox_TempOffset") << "-2.5" << int(Qt::Key_Enter)
                                 << QByteArray("CBE7");
}

// Typing into a correction box sends nothing until the value is committed, then that value once.
void TestTembraEvkViewerControls::typedValueSentOnce()
{
    QFETCH(QByteArray, box);
    QFETCH(QString, text);
    QFETCH(int, commitKey);
    QFETCH(QByteArray, sent);
    const QByteArray reg = sent.left(2);
    const int before = mKit->writesTo(reg).size();
    auto *spinBox = formChild<QDoubleSpinBox>(mPanel.get(), box.constData());
    // The value is typed as in typeValue, but without the commit key.
    spinBox->selectAll();
    QTest::keyClick(spinBox, Qt::Key_Delete);
    QTest::keyClicks(spinBox, text);
    // A frame-rate step queued behind the keystrokes marks the end of what they sent.
    click(*mPanel, "toolButton_FpsDecrease");
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 4, 60000);
    QCOMPARE(mKit->writesTo(reg).size(), before);

    QTest::keyClick(spinBox, Qt::Key(commitKey));
    // The step from 4 back up to 3 marks the end of what the commit sent.
    click(*mPanel, "toolButton_FpsIncrease");
    QTRY_COMPARE_WITH_TIMEOUT(mKit->sim().registerValue(0xB4), 3, 60000);
    QCOMPARE(mKit->writesTo(reg).size(), before + 1);
    QCOMPARE(mKit->writesTo(reg).last().data, sent);
}

void TestTembraEvkViewerControls::testAndDeadPixelModes()
{
    QSignalSpy announcements(mPanel.get(), &TembraEvkViewerWidget::evkConnectionStateChanged);
    // Dead-pixel mode, entered from the settled panel, selects no filter and announces nothing.
    mPanel->deadPixelMode();
    QVERIFY(mPanel->getIsDeadPixelMode());
    QVERIFY(formChild<QRadioButton>(mPanel.get(), "radioButton_FilterNone")->isChecked());
    QCOMPARE(announcements.count(), 0);

    // Test mode clears dead-pixel mode, selects the low filter, and announces the connection once
    // with the kit's host:port.
    mPanel->testMode();
    QVERIFY(mPanel->getIsTestMode());
    QVERIFY(!mPanel->getIsDeadPixelMode());
    QVERIFY(formChild<QRadioButton>(mPanel.get(), "radioButton_FilterLow")->isChecked());
    QCOMPARE(announcements.count(), 1);
    QCOMPARE(announcements.at(0).at(0).toString(), mKit->sim().tcpHostPort());
    QCOMPARE(announcements.at(0).at(1).toBool(), true);

    // Going back to dead-pixel mode clears test mode and announces again, and the processor's
    // testMode flag goes off.
    mPanel->deadPixelMode();
    QVERIFY(mPanel->getIsDeadPixelMode());
    QVERIFY(!mPanel->getIsTestMode());
    QCOMPARE(announcements.count(), 2);
    QVERIFY(!mPanel->controller()->getThermogramProcessorConfig().testMode);
}

void TestTembraEvkViewerControls::closeButtonStopsStreamFirst()
{
    // Once enabled, the move-left and move-right buttons each emit their own signal once per
    // click.
    mPanel->setCloseWidgetEnabled(true);
    mPanel->setMoveWidgetLeftEnabled(true);
    mPanel->setMoveWidgetRightEnabled(true);
    QSignalSpy left(mPanel.get(), &TembraEvkViewerWidget::widgetMoveLeft);
    QSignalSpy right(mPanel.get(), &TembraEvkViewerWidget::widgetMoveRight);
    click(*mPanel, "toolButton_MoveWidgetLeft");
    click(*mPanel, "toolButton_MoveWidgetRight");
    QCOMPARE(left.count(), 1);
    QCOMPARE(right.count(), 1);

    // The value starts at DISCONNECTED, so the comparison fails if widgetClose never fires. Seeing
    // CONNECTED_IDLE when the signal arrives shows streaming was stopped before the panel asked to
    // be closed.
    TembraEvkState stateAtClose = DISCONNECTED;
    connect(mPanel.get(), &TembraEvkViewerWidget::widgetClose, this,
            [&] { stateAtClose = mPanel->controller()->getState(); });
    QCOMPARE(mPanel->controller()->getState(), GETTING_CONTINUOUS);
    click(*mPanel, "toolButton_CloseWidget");
    QCOMPARE(stateAtClose, CONNECTED_IDLE);
    QTRY_VERIFY_WITH_TIMEOUT(!mKit->sim().isStreaming(), 60000);
}

// A single frame holds the capture controls and the settings until its result is in.
void TestTembraEvkViewerControls::singleFrame()
{
    // The settled panel is streaming; this click stops it, and the button returns to Stream.
    click(*mPanel, "pushButton_GetContinuous");
    QCOMPARE(mPanel->controller()->getState(), CONNECTED_IDLE);
    QCOMPARE(formChild<QPushButton>(mPanel.get(), "pushButton_GetContinuous")->text(), QStringLiteral("Stream"));
    QTRY_VERIFY_WITH_TIMEOUT(!mKit->sim().isStreaming(), 60000);
    // results already on their way finish first: a second passes without one (QTRY_VERIFY would
    // wait that second once more)
    QSignalSpy results(mPanel->controller(), &TembraEvk::newResultReady);
    QVERIFY(QTest::qWaitFor([&] { return !results.wait(1000); }, 60000));

    LogCapture log;
    click(*mPanel, "pushButton_GetSingle");
    QVERIFY(log.contains(QStringLiteral("on_pushButton_GetSingle_clicked")));
    // While the single frame is pending, the state is GETTING_SINGLE and both the controls group
    // and the gain group are disabled.
    QCOMPARE(mPanel->controller()->getState(), GETTING_SINGLE);
    QVERIFY(!formChild<QWidget>(mPanel.get(), "groupBox_TembraControls")->isEnabled());
    QVERIFY(!formChild<QWidget>(mPanel.get(), "groupBox_Gain")->isEnabled());
    // Once the result is in, the state returns to idle, the groups are enabled again, and the last
    // write to register B1 begins with B101.
    QTRY_COMPARE_WITH_TIMEOUT(mPanel->controller()->getState(), CONNECTED_IDLE, 60000);
    QVERIFY(formChild<QWidget>(mPanel.get(), "groupBox_TembraControls")->isEnabled());
    QVERIFY(formChild<QWidget>(mPanel.get(), "groupBox_Gain")->isEnabled());
    QVERIFY(mKit->writesTo("B1").last().data.startsWith("B101"));
}

QTEST_MAIN(TestTembraEvkViewerControls)
#include "tst_tembraevkviewercontrols.moc"
