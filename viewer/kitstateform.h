#pragma once

namespace libtembraqt5 {
struct KitStateControls;
}

namespace Ui {
class TembraEvkViewerWidget;
}

// Sets what the kit panel's form allows and reads in a controller state; what the state asks the
// panel to do besides (recording, tool windows, port list) stays with the panel.
void showKitStateInForm(Ui::TembraEvkViewerWidget &form, const libtembraqt5::KitStateControls &controls);
