/*
 * Builds the ini key of one correction parameter from its set and index.
 */
#include "iniparameters.h"

namespace libtembraqt5 {

// The key is the set's prefix followed by the parameter's ending, so set 4, index 4 gives
// "la2_with_window_p3". A set or index outside either table gives an empty string.
QString IniParameters::correctionKey(int set, int index)
{
    static const char *const prefixes[kIfovParameterSets] = {"la1_no_window_",   "la2_no_window_",
                                                             "la3_no_window_",   "la1_with_window_",
                                                             "la2_with_window_", "la3_with_window_"};
    static const char *const endings[kIfovParametersPerSet] = {"ifov", "p0", "p1", "p2", "p3", "p4", "p5"};
    if (set < 0 || set >= kIfovParameterSets || index < 0 || index >= kIfovParametersPerSet)
        return QString();
    return QLatin1String(prefixes[set]) + QLatin1String(endings[index]);
}

} // namespace libtembraqt5
