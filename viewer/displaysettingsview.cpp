/*
 * Fills the kit panel's display controls from a controller. show checks the radio button for the
 * controller's temperature unit and writes that unit's symbol beside both scale boxes. It then
 * refills the palette list, sets autoscale and the controls that depend on it, and writes the
 * scale range through showScaleRange. Last, it selects the current palette by name, which only
 * works once the list holds that name.
 */
#include "displaysettingsview.h"

#include "tembraenums.h"
#include "tembraevk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>

using namespace libtembraqt5;

DisplaySettingsView::DisplaySettingsView(const Controls &controls) : mControls(controls)
{
}

void DisplaySettingsView::show(const TembraEvk &controller) const
{
    const TemperatureUnit unit = controller.getTemperatureUnit();
    switch (unit) {
    case TemperatureUnit::KELVIN: mControls.kelvin->setChecked(true); break;
    case TemperatureUnit::DEGREE_C: mControls.degreeC->setChecked(true); break;
    case TemperatureUnit::DEGREE_F: mControls.degreeF->setChecked(true); break;
    case TemperatureUnit::DECI_KELVIN: mControls.deciKelvin->setChecked(true); break;
    }
    const QString symbol = QString::fromUtf8(temperatureUnitSymbol(unit));
    mControls.unitOfScaleMax->setText(symbol);
    mControls.unitOfScaleMin->setText(symbol);

    mControls.palette->clear();
    mControls.palette->addItems(controller.getColorPaletteNames());

    // With autoscale on, the two scale boxes are locked and extreme minimum and maximum may be
    // removed; with it off, the reverse.
    const bool autoscale = controller.getIsAutoscale();
    mControls.autoscale->setChecked(autoscale);
    mControls.scaleMin->setEnabled(!autoscale);
    mControls.scaleMax->setEnabled(!autoscale);
    mControls.removeExtremeMinMax->setEnabled(autoscale);

    const QPair<double, double> range = controller.getScaleRange();
    showScaleRange(range.first, range.second);

    mControls.palette->setCurrentText(QString::fromLatin1(ColorPaletteNames::nameOf(controller.getColorPalette())));
}

void DisplaySettingsView::showScaleRange(double low, double high) const
{
    // The bounds go first: were a value set first, the other box's old value, still its bound,
    // would clamp it (a falling range would keep the old minimum as its maximum).
    mControls.scaleMin->setMaximum(high);
    mControls.scaleMax->setMinimum(low);
    // Example: the old range is 20 to 40 and the new one 0 to 10. scaleMin's maximum becomes 10
    // and scaleMax's minimum 0, so the values 0 and 10 are kept as given.
    mControls.scaleMin->setValue(low);
    mControls.scaleMax->setValue(high);
}
