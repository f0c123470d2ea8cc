#pragma once

#include "filterpreset.h"

#include <functional>

namespace libtembraqt5 {
class TembraEvk;
}

// Gives a controller (TembraEvk) one filter level: the level's preset at the controller's frame
// rate divider, its register writes in their order with `pause` called where the kit needs time
// between two of them, then its processing settings.
void writeFilterLevel(libtembraqt5::TembraEvk &controller, libtembraqt5::FilterLevel level,
                      const std::function<void(int ms)> &pause);
