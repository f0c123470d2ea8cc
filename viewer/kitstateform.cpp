/*
 * Applies a KitStateControls to the kit panel's form. Each field that holds a value enables or
 * disables its widget or widget tree. Each non-empty text replaces a widget's text. Unset fields
 * and empty texts leave the form as it was. Group boxes are set before the single controls, so a
 * control's own setting wins over its box's.
 */
#include "kitstateform.h"
#include "ui_tembraevkviewerwidget.h"

#include "kitstatecontrols.h"

#include <optional>
#include <utility>

using namespace libtembraqt5;

namespace {

// A widget and everything in it; unset leaves them as they are.
void setWidgetTreeEnabled(QWidget *widget, std::optional<bool> enabled)
{
    if (!widget || !enabled)
        return;
    // Every child widget is set explicitly, because Qt leaves a child that was disabled on its own
    // disabled when only its parent is enabled again.
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        if (auto *childWidget = qobject_cast<QWidget *>(child))
            setWidgetTreeEnabled(childWidget, enabled);
    }
    widget->setEnabled(*enabled);
}

template <typename Control>
void setTextIfGiven(Control *control, const QString &text)
{
    if (!text.isEmpty())
        control->setText(text);
}

} // namespace

void showKitStateInForm(Ui::TembraEvkViewerWidget &form, const KitStateControls &c)
{
    // The boxes first: the single controls in them then differ from their box.
    setWidgetTreeEnabled(form.groupBox_TembraControls, c.kitControls);
    setWidgetTreeEnabled(form.groupBox_SerialPort, c.serialPortGroup);
    for (QWidget *group : {form.groupBox_ColorPaletteSelection, form.groupBox_ColorPaletteScaling,
                           form.groupBox_Filtering, form.groupBox_DisplayTemperatureUnit, form.groupBox_Gain,
                           form.groupBox_Emissivity, form.groupBox_Sensitivity, form.groupBox_TemperatureOffset})
        setWidgetTreeEnabled(group, c.settings);
    // Pairs of control and setting. The port list and its refresh button follow one field, as do
    // both connect buttons, and an unset field skips its controls.
    const std::pair<QWidget *, std::optional<bool>> controls[] = {
        {form.comboBox_SerialPortList, c.portChoice}, {form.toolButton_RefreshSerialPorts, c.portChoice},
        {form.toolButton_Connect, c.connectButtons},  {form.pushButton_Connect, c.connectButtons},
        {form.pushButton_GetSingle, c.singleFrame},   {form.pushButton_GetContinuous, c.stream},
        {form.pushButton_record, c.record}};
    for (const auto &control : controls) {
        if (control.second)
            control.first->setEnabled(*control.second);
    }
    setTextIfGiven(form.pushButton_GetContinuous, c.streamText);
    setTextIfGiven(form.label_FpsDisplay, c.fpsText);
    setTextIfGiven(form.toolButton_Connect, c.serialConnectText);
    setTextIfGiven(form.pushButton_Connect, c.tcpConnectText);
    setTextIfGiven(form.toolButton_RefreshSerialPorts, c.refreshText);
}
