// The controller's display settings shown in the unit, palette and scale controls, with no kit.

#include "displaysettingsview.h"
#include "tembraevk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

using namespace libtembraqt5;

namespace {

// The controls as the panel's form holds them: the unit buttons exclusive in one box.
struct Form
{
    // The four buttons are children of this one widget, and radio buttons with a shared parent are
    // exclusive, so checking one clears the others. The widget is declared first because the
    // buttons' initialisers take its address.
    QWidget units;
    QRadioButton *kelvin = new QRadioButton(&units);
    QRadioButton *degreeC = new QRadioButton(&units);
    QRadioButton *degreeF = new QRadioButton(&units);
    QRadioButton *deciKelvin = new QRadioButton(&units);
    QLabel unitMax, unitMin;
    QComboBox palette;
    QCheckBox autoscale, removeExtreme;
    QDoubleSpinBox scaleMin, scaleMax;

    Form()
    {
        // A spin box clamps every value to its range, and the default range would turn 300 into
        // 99.99 and -5 into 0. These bounds hold every value the tests set.
        scaleMin.setRange(-460.0, 20000.0);
        scaleMax.setRange(-460.0, 20000.0);
    }
    DisplaySettingsView view()
    {
        // The view gets the addresses of the form's controls, so it is used only while this form
        // exists.
        return DisplaySettingsView({kelvin, degreeC, degreeF, deciKelvin, &unitMax, &unitMin, &palette, &autoscale,
                                    &removeExtreme, &scaleMin, &scaleMax});
    }
};

} // namespace

class TestDisplaySettingsView : public QObject
{
    Q_OBJECT

private slots:
    void controllerSettingsShown_data();
    void controllerSettingsShown();
    void scaleRangeNotClamped_data();
    void scaleRangeNotClamped();
};

void TestDisplaySettingsView::controllerSettingsShown_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("autoscale");
    // The index into the buttons array of the one button that must end up checked.
    QTest::addColumn<int>("button"); // kelvin, degreeC, degreeF, deciKelvin
    QTest::newRow("kelvin, autoscale") << int(TemperatureUnit::KELVIN) << true << 0;
    QTest::newRow("degrees C, manual") << int(TemperatureUnit::DEGREE_C) << false << 1;
    QTest::newRow("degrees F, autoscale") << int(TemperatureUnit::DEGREE_F) << true << 2;
    QTest::newRow("deci-kelvin, manual") << int(TemperatureUnit::DECI_KELVIN) << false << 3;
}

void TestDisplaySettingsView::controllerSettingsShown()
{
    QFETCH(int, unit);
    QFETCH(bool, autoscale);
    QFETCH(int, button);
    TembraEvk evk(1);
    evk.setTemperatureUnit(TemperatureUnit(unit));
    evk.setAutoscaleEnabled(autoscale);
    evk.setScaleRange(300.0, 310.0);
    evk.setColorPalette(QStringLiteral("BONE"));
    Form form;
    // The autoscale box starts opposite to the setting and the palette holds a stray item. The
    // checks below pass only if show() sets the box and replaces the palette list with the
    // controller's names.
    form.autoscale.setChecked(!autoscale);
    form.palette.addItem(QStringLiteral("left over"));

    form.view().show(evk);
    const QRadioButton *buttons[] = {form.kelvin, form.degreeC, form.degreeF, form.deciKelvin};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(buttons[i]->isChecked(), i == button);
    const QString symbol = QString::fromUtf8(temperatureUnitSymbol(TemperatureUnit(unit)));
    QCOMPARE(form.unitMax.text(), symbol);
    QCOMPARE(form.unitMin.text(), symbol);
    QCOMPARE(form.autoscale.isChecked(), autoscale);
    // The scale boxes are editable only with manual scaling, and the remove-extreme box only with
    // autoscale.
    QCOMPARE(form.scaleMin.isEnabled(), !autoscale);
    QCOMPARE(form.scaleMax.isEnabled(), !autoscale);
    QCOMPARE(form.removeExtreme.isEnabled(), autoscale);
    QCOMPARE(form.palette.count(), evk.getColorPaletteNames().size());
    QCOMPARE(form.palette.currentText(), QStringLiteral("BONE"));
    QCOMPARE(form.scaleMin.value(), 300.0);
    QCOMPARE(form.scaleMax.value(), 310.0);
}

void TestDisplaySettingsView::scaleRangeNotClamped_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // With the old bounds the new values would be clamped. For 0 to 10, a maximum box whose
    // minimum is still 20 would turn 10 into 20, so the view must move the bounds along with the
    // values.
    QTest::newRow("falling below the old range") << 0.0 << 10.0;
    QTest::newRow("rising above the old range") << 50.0 << 60.0;
    QTest::newRow("around the old range") << -5.0 << 45.0;
    QTest::newRow("inside the old range") << 22.0 << 28.0;
}

// The boxes start at 20 to 30, each the other's bound.
void TestDisplaySettingsView::scaleRangeNotClamped()
{
    QFETCH(double, low);
    QFETCH(double, high);
    Form form;
    form.scaleMin.setValue(20.0);
    form.scaleMax.setValue(30.0);
    form.scaleMin.setMaximum(30.0);
    form.scaleMax.setMinimum(20.0);
    form.view().showScaleRange(low, high);
    QCOMPARE(form.scaleMin.value(), low);
    QCOMPARE(form.scaleMax.value(), high);
    // Each box's bound ends up at the other box's new value.
    QCOMPARE(form.scaleMin.maximum(), high);
    QCOMPARE(form.scaleMax.minimum(), low);
}

QTEST_MAIN(TestDisplaySettingsView)
#include "tst_displaysettingsview.moc"
