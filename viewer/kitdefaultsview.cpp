/*
 * Puts a kit's defaults into the kit panel's controls. A control whose value changes forwards it
 * through its own slot, so show and showDefault call the controller themselves only for a forced
 * initialisation of a control that already shows the value. Gain comes first, then the three
 * correction boxes, the palette and the filter level. The offset box's decimals, step and range
 * are set after its value.
 */
#include "kitdefaultsview.h"

#include "kitcontrolvalues.h"
#include "tembraevk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

using namespace libtembraqt5;

namespace {

// Whether a spin box already shows the value, as far as its decimals go.
bool showsValue(const QDoubleSpinBox *box, double value)
{
    // Compared as the box would hold it, clamped to its range and rounded to its decimals.
    // Example: range 0 to 1 with 2 decimals; 1.2 clamps to 1, so a box at 1.00 already shows it.
    const double clamped = std::min(std::max(value, box->minimum()), box->maximum());
    const double scale = std::pow(10.0, box->decimals());
    return std::round(box->value() * scale) == std::round(clamped * scale);
}

} // namespace

KitDefaultsView::KitDefaultsView(const Controls &controls, TembraEvk *controller)
    : mControls(controls), mController(controller)
{
}

void KitDefaultsView::show(const KitControlValues &values, bool isForceInit) const
{
    const GainControl &gain = values.gain;
    if (!gain.isAuto) {
        mControls.autoGain->setChecked(false);
        if (mControls.gain->currentIndex() == gain.listIndex) {
            if (isForceInit)
                mController->setGain(gain.listIndex);
        } else {
            mControls.gain->setCurrentIndex(gain.listIndex);
        }
    } else if (gain.isKitCode && mControls.autoGain->isChecked()) {
        if (isForceInit)
            mController->requestAutoGain();
    } else {
        mControls.autoGain->setChecked(true);
    }

    // The maximum first, so the emissivity value set next is not clamped by the box's old maximum.
    mControls.emissivity->setMaximum(values.emissivityMaximum);
    showDefault(mControls.emissivity, values.emissivity, isForceInit, &TembraEvk::setEmissivity);
    showDefault(mControls.sensitivity, values.sensitivity, isForceInit, &TembraEvk::setSensitivity);
    showDefault(mControls.tempOffset, values.tempOffset, isForceInit, &TembraEvk::setTempOffset);

    const TempOffsetRange &range = values.tempOffsetRange;
    mControls.tempOffset->setDecimals(range.decimals);
    mControls.tempOffset->setSingleStep(range.singleStep);
    mControls.tempOffset->setRange(range.minimum, range.maximum);

    mControls.palette->setCurrentText(values.colorPalette);

    switch (values.filterLevel) {
    case FilterLevel::NONE: mControls.filterNone->setChecked(true); break;
    case FilterLevel::LOW: mControls.filterLow->setChecked(true); break;
    case FilterLevel::HIGH: mControls.filterHigh->setChecked(true); break;
    }
}

void KitDefaultsView::showDefault(QDoubleSpinBox *box, double value, bool isForceInit,
                                  void (TembraEvk::*send)(double)) const
{
    if (showsValue(box, value)) {
        if (isForceInit)
            (mController->*send)(value);
    } else {
        box->setValue(value);
    }
}
