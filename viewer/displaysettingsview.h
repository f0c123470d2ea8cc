#pragma once

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;

namespace libtembraqt5 {
class TembraEvk;
}

// Shows the controller's (TembraEvk) display settings in the kit panel's controls: the
// temperature unit, the palette and the scale. The controls' own slots report what changes, so
// the panel holds them back while this shows.
class DisplaySettingsView
{
public:
    struct Controls
    {
        QRadioButton *kelvin;
        QRadioButton *degreeC;
        QRadioButton *degreeF;
        QRadioButton *deciKelvin;
        QLabel *unitOfScaleMax;
        QLabel *unitOfScaleMin;
        QComboBox *palette;
        QCheckBox *autoscale;
        QCheckBox *removeExtremeMinMax;
        QDoubleSpinBox *scaleMin;
        QDoubleSpinBox *scaleMax;
    };

    explicit DisplaySettingsView(const Controls &controls);

    void show(const libtembraqt5::TembraEvk &controller) const;
    // A scale range in the two boxes, neither clamped by the other's old value.
    void showScaleRange(double low, double high) const;

private:
    Controls mControls;
};
