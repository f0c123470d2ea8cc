// What the kit panel shows of its kit: results with and without autoscale, the life-detection
// image, the frame rate, each kit's identity and the defaults with and without an ini record.

#include "lifedetectionwidget.h"
#include "panelfixture.h"
#include "processedresult.h"
#include "tembradevice.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

using ScaleRange = QPair<double, double>;

namespace {

// Every field differs from the kit's own defaults checked in defaultsWithoutIni: gain fixed
// instead of auto, 90 instead of 97, 1.2 instead of 1.0, 2.0 instead of -1.0, high instead of low,
// ocean instead of inferno. So each check shows the ini took effect.
IniParameters iniRecord()
{
    IniParameters ini;
    ini.default_settings = false;
    ini.gain = 0.5f;
    ini.emissivity = 0.90f;
    ini.sensitivity = 1.2f;
    ini.temp_offset = 2.0f;
    ini.otf = 0.05f;
    ini.filter_level = QStringLiteral("high");
    ini.colormap = QStringLiteral("ocean");
    return ini;
}

// An 80 x 62 frame whose pixels run evenly from low to high degrees Celsius.
Thermogram<ushort> gradientFrame(double low, double high)
{
    // Pixel values are tenths of a kelvin that rise with the pixel index. With low 10 and high 20,
    // pixel 0 is (10 + 273.15) × 10 = 2831.5, which lround makes 2832; pixel 4959 gives 2932.
    const int count = 80 * 62;
    return makeThermogram(80, 62, [=](int c, int r) {
        const double t = low + (high - low) * (r * 80 + c) / (count - 1);
        return ushort(std::lround((t + 273.15) * 10.0));
    });
}

// Whether the two scale boxes show the range the controller holds, to their one decimal.
bool boxesShowControllerRange(const TembraEvkViewerWidget &panel)
{
    // Both ends are rounded to one decimal before the exact comparison: a held 23.46 must show as
    // 23.5.
    const QPair<double, double> range = panel.controller()->getScaleRange();
    const double low = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMin")->value();
    const double high = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMax")->value();
    return low == std::round(range.first * 10) / 10 && high == std::round(range.second * 10) / 10;
}

} // namespace

// Each test's panel sends its commands as soon as the kit has answered the one before: the tests
// wait for what reaches the kit, not for the pacer's clock.
class TestTembraEvkViewerResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mSettings = std::make_unique<PrivateSettings>(); }
    void autoscale_data();
    void autoscale();
    void autoscaleRangeMoves_data();
    void autoscaleRangeMoves();
    void lifeDetectionImage_data();
    void lifeDetectionImage();
    void frameRate();
    void identity_data();
    void identity();
    void defaultsWithoutIni();
    void defaultsFromIni();
    void forcedDefaultAlreadyShown();

private:
    std::unique_ptr<PrivateSettings> mSettings;
};

void TestTembraEvkViewerResults::autoscale_data()
{
    QTest::addColumn<bool>("autoscale");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestTembraEvkViewerResults::autoscale()
{
    QFETCH(bool, autoscale);
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    // The pacing object lives for the whole test and is made before connecting, so every command
    // is covered.
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    auto *low = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMin");
    auto *high = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMax");
    auto *box = formChild<QCheckBox>(&panel, "checkBox_AutoscaleEnabled");
    // Autoscale is on before the test touches the box.
    QVERIFY(box->isChecked()); // the settings start with autoscale
    QList<ThermogramProcessorResult> results;
    connect(panel.controller(), &TembraEvk::newResultReady, this,
            [&](const ThermogramProcessorResult &r) { results << r; });
    if (!autoscale)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QCOMPARE(panel.controller()->getIsAutoscale(), autoscale);
    // results made before the processor heard of the change may still carry the old switch
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty() && results.last().autoscale == autoscale, 30000);
    results.clear();
    // The shown values and the held range are taken before five more results arrive.
    const double lowBefore = low->value();
    const double highBefore = high->value();
    const QPair<double, double> rangeBefore = panel.controller()->getScaleRange();
    // Waits for at least five more results with the chosen switch.
    QTRY_VERIFY_WITH_TIMEOUT(results.size() >= 5 && results.last().autoscale == autoscale, 30000);
    const ThermogramProcessorResult last = results.last();
    if (autoscale) {
        // With autoscale, the boxes follow the last result's range rounded to one decimal, while
        // the controller holds it unrounded.
        QCOMPARE(high->value(), std::round(last.scaleMax * 10) / 10);
        QCOMPARE(low->value(), std::round(last.scaleMin * 10) / 10);
        QCOMPARE(panel.controller()->getScaleRange(), qMakePair(last.scaleMin, last.scaleMax));
    } else {
        // Without autoscale, five results move neither the boxes nor the held range.
        QCOMPARE(low->value(), lowBefore);
        QCOMPARE(high->value(), highBefore);
        QCOMPARE(panel.controller()->getScaleRange(), rangeBefore);
    }
}

void TestTembraEvkViewerResults::autoscaleRangeMoves_data()
{
    QTest::addColumn<ScaleRange>("first");
    QTest::addColumn<ScaleRange>("second");
    // The second range lies below, above or inside the first.
    QTest::newRow("falls below the old minimum") << qMakePair(30.0, 40.0) << qMakePair(10.0, 20.0);
    QTest::newRow("rises above the old maximum") << qMakePair(10.0, 20.0) << qMakePair(30.0, 40.0);
    QTest::newRow("falls into the old range") << qMakePair(30.0, 40.0) << qMakePair(25.0, 35.0);
}

// Automatic ranges that move: the boxes show what the controller holds after each result and
// after a single capture, and the manual range that follows is the one shown.
void TestTembraEvkViewerResults::autoscaleRangeMoves()
{
    QFETCH(ScaleRange, first);
    QFETCH(ScaleRange, second);
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    QList<ThermogramProcessorResult> results;
    connect(panel.controller(), &TembraEvk::newResultReady, this,
            [&](const ThermogramProcessorResult &r) { results << r; });
    // Stops the continuous capture started while settling; the test waits until the simulator
    // stops streaming.
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "pushButton_GetContinuous"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().isStreaming(), 60000);
    QSignalSpy quiet(panel.controller(), &TembraEvk::newResultReady);
    // wait returns true whenever a result comes within a second, so this loop ends only after a
    // full second with no result.
    QTRY_VERIFY_WITH_TIMEOUT(!quiet.wait(1000), 60000); // results on their way are in

    // Two results of the real processor, as the kit's would arrive (each from a fresh start, so
    // the range filter takes them half way from nothing: the relation of the two stands).
    QVERIFY(panel.controller()->getIsAutoscale());
    // The results are fed through receiveNewResult, as if the kit had sent them.
    for (const ScaleRange &range : {first, second}) {
        const ThermogramProcessorResult result =
            processedResult(gradientFrame(range.first, range.second), displayTestConfig(1));
        QVERIFY(result.autoscale);
        panel.receiveNewResult(result);
        // The controller takes each result's range unrounded.
        QCOMPARE(panel.controller()->getScaleRange(), qMakePair(result.scaleMin, result.scaleMax));
        QVERIFY(boxesShowControllerRange(panel));
    }

    results.clear();
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "pushButton_GetSingle"), Qt::LeftButton);
    // A single capture gives exactly one result, and the controller returns to CONNECTED_IDLE.
    QTRY_VERIFY_WITH_TIMEOUT(results.size() == 1 && panel.controller()->getState() == CONNECTED_IDLE, 60000);
    QVERIFY(boxesShowControllerRange(panel));

    // Autoscale off: the next frame is scaled to the range shown, and a typed minimum keeps the
    // maximum shown.
    auto *autoscaleBox = formChild<QCheckBox>(&panel, "checkBox_AutoscaleEnabled");
    // Turns autoscale off through its indicator.
    QTest::mouseClick(autoscaleBox, Qt::LeftButton, {}, QPoint(4, autoscaleBox->height() / 2));
    QVERIFY(!panel.controller()->getIsAutoscale());
    auto *low = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMin");
    const double shownMax = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_ScaleMax")->value();
    results.clear();
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "pushButton_GetSingle"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(results.size() == 1 && panel.controller()->getState() == CONNECTED_IDLE, 60000);
    QVERIFY(!results.first().autoscale);
    // The manual frame keeps the maximum the box showed.
    QCOMPARE(std::round(results.first().scaleMax * 10) / 10, shownMax);
    // The minimum is typed as 5, and Enter commits it.
    low->selectAll();
    QTest::keyClick(low, Qt::Key_Delete);
    QTest::keyClicks(low, QStringLiteral("5"));
    QTest::keyClick(low, Qt::Key_Enter);
    // The typed minimum is held exactly; the maximum stays as shown.
    QCOMPARE(panel.controller()->getScaleRange().first, 5.0);
    QCOMPARE(std::round(panel.controller()->getScaleRange().second * 10) / 10, shownMax);
    QVERIFY(boxesShowControllerRange(panel));
}

void TestTembraEvkViewerResults::lifeDetectionImage_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("title");
    // The title's area is width × height: 80 × 62 = 4960, 160 × 120 = 19200, 50 × 50 = 2500.
    QTest::newRow("80x62") << "80x62" << "Binary Image (Total Area: 4960 px)";
    QTest::newRow("160x120") << "160x120" << "Binary Image (Total Area: 19200 px)";
    QTest::newRow("50x50") << "50x50" << "Binary Image (Total Area: 2500 px)";
}

void TestTembraEvkViewerResults::lifeDetectionImage()
{
    QFETCH(QString, profile);
    QFETCH(QString, title);
    SimulatedKit kit(profile);
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    auto *image = formChild<QLabel>(panel.lifeDetectionWindow(), "label_Image");
    // The image box's title counts the connected kit's pixels, also while the window is hidden.
    const auto *box = formChild<QGroupBox>(panel.lifeDetectionWindow(), "groupBox_BinaryImage");
    // The title is set while the window is still hidden.
    QTRY_COMPARE_WITH_TIMEOUT(box->title(), title, 30000);
    const QString initial = image->text();
    // hidden: frames do not reach the window
    int results = 0;
    connect(panel.controller(), &TembraEvk::newResultReady, this, [&] { ++results; });
    // Five results go by with the window hidden.
    QTRY_VERIFY_WITH_TIMEOUT(results >= 5, 30000);
    QCOMPARE(image->text(), initial);
    // No image reaches the hidden window.
    QVERIFY(image->pixmap(Qt::ReturnByValue).isNull());

    // shown, with life detection on: each result's binary image
    panel.showLifeDetectionWindow();
    // The click near the Config box's top-left corner must turn life detection on, as the next
    // wait checks.
    QTest::mouseClick(formChild<QGroupBox>(panel.lifeDetectionWindow(), "groupBox_Config"), Qt::LeftButton, {},
                      QPoint(8, 8));
    QTRY_VERIFY_WITH_TIMEOUT(panel.controller()->getIsLifeDetectionEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!image->pixmap(Qt::ReturnByValue).isNull(), 30000);
}

void TestTembraEvkViewerResults::frameRate()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    // The spy is made before connecting, so the first rates are counted too.
    QSignalSpy rates(panel.controller(), &TembraEvk::guiFpsReady);
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 3, 30000);
    const QString shown = formChild<QLabel>(&panel, "label_FpsDisplay")->text();
    // The rate shows one decimal, for example "8.7".
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d$")).match(shown).hasMatch(), qPrintable(shown));
}

void TestTembraEvkViewerResults::identity_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("sensorType");
    QTest::addColumn<int>("moduleCode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("quarvel");
    QTest::addColumn<double>("offsetLimit");
    QTest::addColumn<int>("decimals");

    const QString tail = QStringLiteral("SN010203040506 | FW 2.1.5 )");
    // -1 keeps the profile's own sensor type and module code.
    QTest::newRow("VK3310LA1") << "80x62" << -1 << -1 << "Tembra ( VK3310LA1 | " + tail << false << 12.7 << 1;
    QTest::newRow("VK3320LA1") << "160x120" << -1 << -1 << "Tembra ( VK3320LA1 | " + tail << true << 12.7 << 1;
    QTest::newRow("VK3330LA1") << "50x50" << -1 << -1 << "Tembra ( VK3330LA1 | " + tail << false << 12.7 << 1;
    // With an unknown module the title drops the module name, and the offset range narrows to
    // ±6.35 with two decimals.
    QTest::newRow("unknown module") << "80x62" << 0x04 << 0x16 << "Tembra ( " + tail << false << 6.35 << 2;
}

void TestTembraEvkViewerResults::identity()
{
    QFETCH(QString, profile);
    QFETCH(int, sensorType);
    QFETCH(int, moduleCode);
    QFETCH(QString, title);
    QFETCH(bool, quarvel);
    QFETCH(double, offsetLimit);
    QFETCH(int, decimals);

    SimulatedKit kit(profile);
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    // Overrides the simulated kit's identity before the panel connects.
    if (sensorType >= 0) {
        tembrasim::KitProfile custom = kit.sim().profile();
        custom.sensorType = quint8(sensorType);
        custom.moduleCode = quint8(moduleCode);
        kit.sim().setProfile(custom);
    }
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    // The spy is made before connecting, so the size sent on connection is caught.
    QSignalSpy sizes(&panel, &TembraEvkViewerWidget::updateThermogramSize);
    QVERIFY(connectPanel(panel, kit, Link::PTY));
    QVERIFY(waitUntilSettled(panel, kit));
    QCOMPARE(formChild<QGroupBox>(&panel, "groupBox_TembraControls")->title(), title);
    QVERIFY(sizes.count() >= 1);
    // The last size signal's first argument is true only for the 160 x 120 row.
    QCOMPARE(sizes.last().at(0).toBool(), quarvel);
    auto *offset = formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_TempOffset");
    QCOMPARE(offset->maximum(), offsetLimit);
    QCOMPARE(offset->minimum(), -offsetLimit);
    QCOMPARE(offset->decimals(), decimals);
    QCOMPARE(offset->value(), -1.0); // the kit's -1.0
    // beyond the range, the nearest end
    QTest::mouseClick(offset, Qt::LeftButton);
    // 9.9 stays 9.9 under a 12.7 limit but becomes 6.35 under the narrower one.
    offset->setValue(9.9);
    QCOMPARE(offset->value(), std::min(9.9, offsetLimit));
    // 160 x 120 expects variant 7, the overridden identity 9, and every other row 1.
    QCOMPARE(panel.controller()->getThermogramProcessorConfig().moduleVariant, profile == "160x120" ? 7 : sensorType >= 0 ? 9 : 1);
}

// Without an ini record the kit's own defaults are shown but not written back.
void TestTembraEvkViewerResults::defaultsWithoutIni()
{
    SimulatedKit kit(QStringLiteral("80x62-plain"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    // The plain profile's values are shown: 1.0, -1.0, 97 percent, auto gain on, low filter and
    // inferno.
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_Sensitivity")->value(), 1.0);
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_TempOffset")->value(), -1.0);
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_Emissivity")->value(), 97.0);
    QVERIFY(formChild<QCheckBox>(&panel, "checkBox_AutoGainEnabled")->isChecked());
    QVERIFY(formChild<QRadioButton>(&panel, "radioButton_FilterLow")->isChecked());
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_ColorPalette")->currentText(), QStringLiteral("INFERNO"));
    // The Low level went out, and a frame-rate step queued after it marks the end of what was sent.
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "toolButton_FpsDecrease"), Qt::LeftButton);
    // The wait ends when register 0xB4 reads 4.
    QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xB4), 4, 60000);
    // Register 0x25 reads 0x01 once the low level has gone out.
    QCOMPARE(kit.sim().registerValue(0x25), 0x01);
    // No writes reached these registers, so the defaults shown were not sent back.
    QVERIFY(kit.writesTo("CA").isEmpty());
    QVERIFY(kit.writesTo("C2").isEmpty());
    QVERIFY(kit.writesTo("CB").isEmpty());
    QVERIFY(kit.writesTo("CD").isEmpty());
    QVERIFY(kit.writesTo("B9").isEmpty());
    // afterwards the boxes forward again
    QVERIFY(!panel.transport()->noIniDefaults());
}

// With an ini record its defaults replace the kit's and are written to it.
void TestTembraEvkViewerResults::defaultsFromIni()
{
    SimulatedKit kit(QStringLiteral("80x62-plain"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    // The record is applied after settling, so it replaces values already shown.
    panel.receiveIniParameters(iniRecord());

    QVERIFY(!formChild<QCheckBox>(&panel, "checkBox_AutoGainEnabled")->isChecked());
    // A gain of 0.5 selects index 1 and turns auto gain off.
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_Gain")->currentIndex(), 1);
    // Emissivity 0.90 is shown as 90 percent.
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_Emissivity")->value(), 90.0);
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_Sensitivity")->value(), 1.2);
    QCOMPARE(formChild<QDoubleSpinBox>(&panel, "doubleSpinBox_TempOffset")->value(), 2.0);
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_ColorPalette")->currentText(), QStringLiteral("OCEAN"));
    QCOMPARE(panel.controller()->getColorPalette(), ColorPalette::OCEAN);
    QVERIFY(formChild<QRadioButton>(&panel, "radioButton_FilterHigh")->isChecked());
    // The high filter level turns dnnDenoise on in the processor config.
    QVERIFY(panel.controller()->getThermogramProcessorConfig().dnnDenoise);

    // The test waits until register 0xCD reads 5, then checks the other registers' values.
    QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xCD), 5, 60000);
    QCOMPARE(kit.sim().registerValue(0xB9), 0x03);
    QCOMPARE(kit.sim().registerValue(0xCA), 90);
    QCOMPARE(kit.sim().registerValue(0xC2), 120);
    QCOMPARE(kit.sim().registerValue(0xCB), 20);
    QCOMPARE(kit.sim().registerValue(0x25), 0x03);
}

// A forced default the control already shows is sent once, directly.
void TestTembraEvkViewerResults::forcedDefaultAlreadyShown()
{
    SimulatedKit kit(QStringLiteral("80x62-plain"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    PromptPacing pacing(panel.controller()->commandPacer());
    QVERIFY(connectPanel(panel, kit, Link::TCP));
    QVERIFY(waitUntilSettled(panel, kit));
    IniParameters ini = iniRecord();
    // Emissivity matches what the box already shows, so the box does not change value.
    ini.emissivity = 0.97f; // the box shows 97 already
    panel.receiveIniParameters(ini);
    QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xCD), 5, 60000);
    // Exactly one write still goes to CA.
    QCOMPARE(kit.writesTo("CA").size(), 1);
    // Bytes 2 and 3 of that write's data are compared as text.
    QCOMPARE(kit.writesTo("CA").first().data.mid(2, 2), QByteArray("61"));
}

QTEST_MAIN(TestTembraEvkViewerResults)
#include "tst_tembraevkviewerresults.moc"
