#include "simulatorlog.h"

namespace tembrasim {
// Defines lcSimulator with the category name tembra.simulator for the simulator's logging.
Q_LOGGING_CATEGORY(lcSimulator, "tembra.simulator")
} // namespace tembrasim
