#pragma once

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace libtembraqt5 {
struct KitControlValues;
class TembraEvk;
} // namespace libtembraqt5

// Shows a kit's defaults in the kit panel's gain, correction, palette and filter controls. A
// control that changes forwards its new value through its own slot; one that shows the value
// already reports no change, so a forced initialisation sends that value to the controller
// (TembraEvk) directly. The filter level's settings are the panel's to apply.
class KitDefaultsView
{
public:
    struct Controls
    {
        QCheckBox *autoGain;
        QComboBox *gain;
        QDoubleSpinBox *emissivity;
        QDoubleSpinBox *sensitivity;
        QDoubleSpinBox *tempOffset;
        QComboBox *palette;
        QRadioButton *filterNone;
        QRadioButton *filterLow;
        QRadioButton *filterHigh;
    };

    KitDefaultsView(const Controls &controls, libtembraqt5::TembraEvk *controller);

    void show(const libtembraqt5::KitControlValues &values, bool isForceInit) const;

private:
    void showDefault(QDoubleSpinBox *box, double value, bool isForceInit,
                     void (libtembraqt5::TembraEvk::*send)(double)) const;

    Controls mControls;
    libtembraqt5::TembraEvk *mController;
};
